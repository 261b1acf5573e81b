/*
 * Parses the shared strings part into a SharedStrings list. parseSharedStrings walks the reader's
 * events and skips everything until the sst root, whose uniqueCount sets a least size and a capped
 * reservation. For each si it hands the reader to readItemText, which appends the item's text
 * straight into the list's arena and then decodes _xHHHH_ escapes in place from the item's start.
 * With escapeQuotes the item's bytes are swapped for escapeText's form before endItem records
 * where the item ends.
 */
#include "xlsx/shared_strings.h"

#include "base/ascii.h"
#include "base/interruption.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "xlsx/xml_reader.h"

#include <algorithm>

namespace ledgerine::xlsx {
namespace {

// uniqueCount is only a hint: a file may claim billions of items and hold two.
constexpr size_t reserveCap = 1 << 16;

// The code unit of an escape _xHHHH_ at pos, or -1.
int32_t escapeAt(const std::string& s, size_t pos) {
    // All seven bytes are needed: "_x", four hex digits, "_". "_x0041_" gives 0x0041 = 65. Any
    // mismatch gives -1, so the caller copies the underscore as plain text.
    if (pos + 7 > s.size() || s[pos] != '_' || s[pos + 1] != 'x' || s[pos + 6] != '_') return -1;
    int32_t v = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        int h = base::hexValue(s[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Overwrites s[at..] with 1 to 4 UTF-8 bytes and never grows s, so the caller must already own the
// room. U+00E9 is below 0x800, so it becomes 0xC3 0xA9 and n = 2.
size_t putUtf8(std::string& s, size_t at, char32_t c) {
    char buf[4];
    size_t n;
    if (c < 0x80) {
        buf[0] = static_cast<char>(c), n = 1;
    } else if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
    } else if (c < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (c >> 18));
        buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
    }
    for (size_t i = 0; i < n; ++i)
        s[at + i] = buf[i];
    return n;
}

// Passes the attributes of the tag at hand, and after a broken tag those of each element
// that starts right after it, so that the item reads on when that one's tag closes.
void passAttributes(XmlReader& reader) {
    do {
        skipAttributes(reader);
    } while (reader.kind() == XmlEventKind::ElementOpen);
}

void appendText(XmlReader& reader, std::string& out) {
    out.append(reader.text());
}

} // namespace

void SharedStrings::endItem() {
    // end is the arena length after this item. Each 2^32 boundary it has now passed pushes the
    // slot index this end is about to take, so offset() counts those entries to restore the high
    // bits. An end at 5 GiB in slot 3 gives wraps_ = [3], and offset(3) adds 1 << 32.
    uint64_t end = arena_.size();
    while (wraps_.size() < (end >> 32))
        wraps_.push_back(offsets_.size());
    offsets_.push_back(static_cast<uint32_t>(end));
    // offsets_ starts with a 0, so items = size - 1. The max keeps a larger uniqueCount, and items
    // past it lengthen the list.
    size_ = std::max(size_, offsets_.size() - 1);
}

void SharedStrings::shrink() {
    arena_.shrink_to_fit();
    offsets_.shrink_to_fit();
}

void SharedStrings::setLeastSize(size_t n) {
    size_ = std::max(size_, n);
}

void SharedStrings::reserveItems(size_t n) {
    // One more slot than items because of the leading 0. The cap stops a huge claimed count from
    // allocating.
    offsets_.reserve(std::min(n, reserveCap) + 1);
}

// Compacts in place with a read index (in) and a write index (out), both starting at the first
// "_x". Bytes before it are never touched. "a_x0041_b" becomes "aAb".
void decodeEscapes(std::string& text, size_t from) {
    size_t first = text.find("_x", from);
    if (first == std::string::npos) return;
    size_t in = first, out = first;
    while (in < text.size()) {
        int32_t unit = text[in] == '_' ? escapeAt(text, in) : -1;
        if (unit < 0) {
            text[out++] = text[in++];
            continue;
        }
        in += 7;
        char32_t cp = static_cast<char32_t>(unit);
        // A high surrogate joins only an escape that directly follows with a low one.
        // _xD83D__xDE00_ gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise it becomes U+FFFD,
        // and the next escape is decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int32_t low = escapeAt(text, in);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                in += 7;
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                     (static_cast<char32_t>(low) - 0xDC00);
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // The output never outruns the input: 7 escape bytes give at most 3, 14 give 4.
        out += putUtf8(text, out, cp);
    }
    // Drops the bytes left behind by the shorter output.
    text.resize(out);
}

std::string escapeText(std::string_view text) {
    std::string out;
    // The two quotes are counted; every \xHH or backslash grows the string past this.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (b <= 31 || b >= 127) {
            out += "\\x";
            base::appendHexByte(out, b);
        } else if (ch == '\\' || ch == '\'' || ch == '"') {
            out.push_back('\\');
            out.push_back(ch);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

void readItemText(XmlReader& reader, std::string& out) {
    // itemName is the local name the loop stops at. When the item's start event is ElementOpen,
    // its attributes are passed first, and any event but ElementClose after them returns with
    // nothing appended.
    size_t start = out.size();
    std::string itemName(localName(reader.name()));
    if (reader.kind() == XmlEventKind::ElementOpen) {
        passAttributes(reader);
        if (reader.kind() != XmlEventKind::ElementClose) return; // input ended
    }
    // Counts nesting so text in any rPh level is dropped. The phonetic > 0 guard keeps a stray rPh
    // end tag from driving it negative.
    int phonetic = 0; // depth of rPh elements around the current event
    // True between a t start and its end. Text in other elements, such as run properties, is not
    // appended.
    bool inText = false;
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) break;
        if (k == XmlEventKind::CharData || k == XmlEventKind::Whitespace ||
            k == XmlEventKind::CData) {
            if (inText && phonetic == 0) appendText(reader, out);
        } else if (k == XmlEventKind::ElementStart || k == XmlEventKind::ElementOpen) {
            std::string_view n = localName(reader.name());
            if (n == "t") {
                inText = true;
            } else if (n == "rPh") {
                ++phonetic;
            }
            if (k == XmlEventKind::ElementOpen) {
                passAttributes(reader);
                // Attributes that do not end in ElementClose stop the item, keeping the text read
                // so far.
                if (reader.kind() != XmlEventKind::ElementClose) break;
            }
        } else if (k == XmlEventKind::ElementEnd) {
            std::string_view n = localName(reader.name());
            // The first end tag with the item's local name ends the item, wherever it is nested.
            if (n == itemName) break;
            if (n == "t")
                inText = false;
            else if (n == "rPh" && phonetic > 0)
                --phonetic;
        }
    }
    // Starts at this item's first byte, so earlier items in the same arena are not decoded again.
    decodeEscapes(out, start);
}

SharedStrings parseSharedStrings(XmlReader& reader, bool escapeQuotes) {
    SharedStrings list;
    bool inRoot = false;
    std::string escaped;
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) break;
        if (!inRoot) {
            if ((k == XmlEventKind::ElementOpen || k == XmlEventKind::ElementStart) &&
                localName(reader.name()) == "sst") {
                inRoot = true;
                // uniqueCount is read only when the root arrives as ElementOpen.
                if (k == XmlEventKind::ElementStart) continue;
                forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
                    if (name != "uniqueCount") return;
                    int32_t count = base::parseInteger(value);
                    // A negative count raises RangeError before any size is set.
                    if (count < 0) throw errors::rangeError(count, 0, INT32_MAX);
                    list.setLeastSize(static_cast<size_t>(count));
                    list.reserveItems(static_cast<size_t>(count));
                });
                if (reader.kind() == XmlEventKind::EndOfInput) break;
            }
            continue;
        }
        if ((k == XmlEventKind::ElementStart || k == XmlEventKind::ElementOpen) &&
            localName(reader.name()) == "si") {
            // Checked once per item, so a stop request is honoured between items.
            base::stopIfInterrupted();
            size_t start = list.arena().size();
            readItemText(reader, list.arena());
            // escaped is reused across items. The arena is cut back to the item's start and the
            // escaped form appended, so the arena holds only escaped text.
            if (escapeQuotes) {
                escaped = escapeText(std::string_view(list.arena()).substr(start));
                list.arena().resize(start);
                list.arena() += escaped;
            }
            list.endItem();
        }
    }
    list.shrink();
    return list;
}

SharedStrings parseSharedStrings(const std::string& path, bool escapeQuotes) {
    auto reader = XmlReader::openFile(path, XmlOptions{true, false, false});
    SharedStrings list = parseSharedStrings(*reader, escapeQuotes);
    reader->close();
    return list;
}

} // namespace ledgerine::xlsx
