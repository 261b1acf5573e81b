#include "xlsx/xml_reader.h"

#include "base/ascii.h"
#include "errors/errors.h"
#include "platform/fs.h"

#include <array>
#include <cstring>
#include <new>

namespace ledgerine::xlsx {

namespace {

constexpr size_t blockSize = 8192;

// A whitespace run longer than this many input bytes arrives as several Whitespace events of
// this many bytes each (one more where a CR LF pair would be split), so that a run is never
// held whole; where the pieces end depends on the input alone, not on where reads end.
constexpr size_t whitespacePiece = blockSize / 2;

// Character classes, one bit each, looked up for every byte the scanners pass.
enum : uint8_t {
    NameStart = 1,  // may begin a name: A-Z a-z _ : and every byte of 128 or above
    NameChar = 2,   // may continue a name: NameStart plus 0-9 - .
    Space = 4,      // space, tab, CR, LF
    TextStop = 8,   // ends a plain run of character data: < & CR NUL
    ValueStop = 16, // leaves the plain run of a quoted value: " ' & whitespace NUL
    HexDigit = 32,  // 0-9 a-f A-F
    DecDigit = 64,  // 0-9
};

constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (letter || c == '_' || c == ':' || c >= 128) {
            k |= NameStart | NameChar;
        }
        if (digit || c == '-' || c == '.') {
            k |= NameChar;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            k |= Space | ValueStop;
        }
        if (c == '<' || c == '&' || c == '\r' || c == 0) {
            k |= TextStop;
        }
        if (c == '"' || c == '\'' || c == '&' || c == 0) {
            k |= ValueStop;
        }
        if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            k |= HexDigit;
        }
        if (digit) {
            k |= DecDigit;
        }
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}

constexpr std::array<uint8_t, 256> classes = makeClasses();

inline uint8_t classOf(char c) {
    return classes[static_cast<unsigned char>(c)];
}

// Copies [s, e) to out with CR LF and a lone CR turned into LF.
void appendLines(std::string& out, const char* s, const char* e) {
    while (s < e) {
        auto cr = static_cast<const char*>(std::memchr(s, '\r', static_cast<size_t>(e - s)));
        if (cr == nullptr) {
            out.append(s, e);
            return;
        }
        out.append(s, cr);
        out.push_back('\n');
        s = cr + 1;
        if (s < e && *s == '\n') {
            ++s;
        }
    }
}

inline bool hasCr(const char* s, const char* e) {
    return std::memchr(s, '\r', static_cast<size_t>(e - s)) != nullptr;
}

// [s, e) as it stands, or normalised into scratch when it holds a CR.
std::string_view lineText(std::string& scratch, const char* s, const char* e, bool cr) {
    if (!cr) {
        return {s, static_cast<size_t>(e - s)};
    }
    scratch.clear();
    appendLines(scratch, s, e);
    return scratch;
}

// The bytes of a whitespace run inside a tag that an exact attribute value keeps.
constexpr size_t exactSpaceRun = 64;

// Cuts every run of whitespace in [s, e) to its first keep bytes; returns the new end.
char* squeezeSpace(char* s, char* e, size_t keep) {
    char* out = s;
    size_t run = 0;
    while (s < e) {
        char c = *s++;
        run = (classOf(c) & Space) ? run + 1 : 0;
        if (run <= keep) {
            *out++ = c;
        }
    }
    return out;
}

// Encodes a code point in the original UTF-8 scheme of one to six bytes (no range or
// surrogate checks); values of 2^31 and above give nothing.
size_t encodeUtf8(uint32_t code, char* out) {
    auto byte = [](uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (code < 0x80) {
        out[0] = byte(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = byte(0xC0 | (code >> 6));
        out[1] = byte(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = byte(0xE0 | (code >> 12));
        out[1] = byte(0x80 | ((code >> 6) & 0x3F));
        out[2] = byte(0x80 | (code & 0x3F));
        return 3;
    }
    if (code < 0x200000) {
        out[0] = byte(0xF0 | (code >> 18));
        out[1] = byte(0x80 | ((code >> 12) & 0x3F));
        out[2] = byte(0x80 | ((code >> 6) & 0x3F));
        out[3] = byte(0x80 | (code & 0x3F));
        return 4;
    }
    if (code < 0x4000000) {
        out[0] = byte(0xF8 | (code >> 24));
        out[1] = byte(0x80 | ((code >> 18) & 0x3F));
        out[2] = byte(0x80 | ((code >> 12) & 0x3F));
        out[3] = byte(0x80 | ((code >> 6) & 0x3F));
        out[4] = byte(0x80 | (code & 0x3F));
        return 5;
    }
    if (code < 0x80000000u) {
        out[0] = byte(0xFC | (code >> 30));
        out[1] = byte(0x80 | ((code >> 24) & 0x3F));
        out[2] = byte(0x80 | ((code >> 18) & 0x3F));
        out[3] = byte(0x80 | ((code >> 12) & 0x3F));
        out[4] = byte(0x80 | ((code >> 6) & 0x3F));
        out[5] = byte(0x80 | (code & 0x3F));
        return 6;
    }
    return 0;
}

// The character of a predefined entity, or nullptr.
const char* predefined(std::string_view name) {
    static constexpr char chars[] = "<>&'\"";
    if (name == "lt") {
        return chars;
    }
    if (name == "gt") {
        return chars + 1;
    }
    if (name == "amp") {
        return chars + 2;
    }
    if (name == "apos") {
        return chars + 3;
    }
    if (name == "quot") {
        return chars + 4;
    }
    return nullptr;
}

enum class State : uint8_t { Normal, AtStart, Attributes, EmptyEndDue, ErrorDue };

// What a reference stands for.
struct Reference {
    enum Kind : uint8_t { Text, Entity } kind = Text;
    std::string_view bytes; // the decoded text, or the entity's name
    bool error = false;     // "&" without a name
};

// The kinds after which a whitespace run is delivered even without keepWhitespace.
constexpr uint32_t textKinds = 1u << static_cast<unsigned>(XmlEventKind::CharData) |
                               1u << static_cast<unsigned>(XmlEventKind::Comment) |
                               1u << static_cast<unsigned>(XmlEventKind::Entity);

} // namespace

// The scanners work on a window [pos, end) of the buffer with a NUL sentinel at end. A NUL
// byte of the input ends it, so every NUL a scanner meets is either the sentinel or the end of
// the input. A scanner that reaches the sentinel while more input may follow returns nullptr:
// the window is refilled, keeping the token's bytes, and the token is scanned again from its
// start. Scanners leave nothing behind but the event fields, `pending` and `squeeze`, so a
// rescan is always safe.
//
// Nothing that no event carries is held whole: a whitespace run arrives in pieces, a comment
// passed over is read through in pieces, and whitespace inside a tag is squeezed to one byte
// before the window grows for it.
struct XmlReader::Impl {
    std::unique_ptr<platform::File> file;
    std::unique_ptr<char[]> buffer; // capacity + 1 bytes, for the sentinel
    size_t capacity = 0;
    const char* pos = nullptr;
    const char* end = nullptr;
    // Set with a nullptr return from inside a tag: the token's whitespace runs matter only as
    // one byte each, so refill squeezes them before the window would grow for them.
    bool squeeze = false;
    bool eof = false;       // nothing follows end
    bool afterText = false; // the last token other than whitespace was CharData, Comment or Entity
    XmlOptions options;
    State state = State::AtStart;
    State pending = State::Normal; // the state the token just scanned leaves behind
    std::string_view element;      // the name for the end of an empty element
    std::string elementCopy;       // holds element when a refill moves the buffer
    std::string text;              // decoded name-or-text
    std::string value;             // decoded value
    char refBytes[8] = {};

    // At the sentinel with more input to come.
    bool more(const char* p) const { return *p == 0 && !eof; }

    static const char* skipSpace(const char* p) {
        while (classOf(*p) & Space) {
            ++p;
        }
        return p;
    }

    static const char* scanName(const char* p) {
        if (classOf(*p) & NameStart) {
            ++p;
            while (classOf(*p) & NameChar) {
                ++p;
            }
        }
        return p;
    }

    // The window ends inside a tag.
    const char* needMore() {
        squeeze = true;
        return nullptr;
    }

    void step(Event& ev);
    void scanStep(Event& ev);
    bool delivered(const Event& ev);
    void refill();

    const char* scanToken(Event& ev, const char* p);
    const char* scanCharData(Event& ev, const char* p);
    const char* scanWhitespace(Event& ev, const char* p);
    const char* scanMarkup(Event& ev, const char* p);
    const char* scanTag(Event& ev, const char* n);
    const char* scanEndTag(Event& ev, const char* p);
    // Where a construct's terminator ("?>", "-->", "]]>") first begins from q: Found (at is its
    // start), More (the window ends before it or inside what may begin it: at is where the
    // bytes to keep begin) or Missing (the input ends without it: at is the end).
    enum class Seek : uint8_t { Found, More, Missing };
    Seek seekTerminator(const char* q, std::string_view terminator, const char*& at) const;
    const char* scanPi(Event& ev, const char* p);
    const char* scanComment(Event& ev, const char* p);
    const char* scanCData(Event& ev, const char* p);
    const char* scanSpecial(Event& ev, const char* p);
    const char* scanTextReference(Event& ev, const char* p);
    const char* scanReference(const char* p, Reference& ref);
    // One attribute from p, or the end of the tag: "/>", ">" or the byte that breaks it.
    const char* scanAttribute(Event& ev, const char* p);
    const char* scanNameless(Event& ev, const char* p);
    // The attribute's name from p and the "=" after it: true with q after the "="; false where
    // the attribute ends without one, with q what scanAttribute returns.
    bool scanAttributeName(Event& ev, const char* p, const char*& q);
    // The quote that opens the value from q: true with q on it; false where the value is
    // unquoted (it is guessed, and an error follows) or the window ends, with q what
    // scanAttribute returns.
    bool seekQuote(Event& ev, const char*& q);
    // A quoted value, q on its opening quote.
    const char* scanQuoted(Event& ev, const char* q);
    const char* scanValue(Event& ev, const char* s, char quote);
    const char* afterValue(const char* q);
    int match(const char* p, std::string_view literal) const;
};

// Most events of a worksheet have one of a few shapes: <name>, <name attr, </name>, text up
// to the next tag, name="value" and the ">" closing a tag. These are read right here when the
// whole shape lies inside the window, with exactly the events the scanners would give;
// everything else, and anything that reaches the window's end, goes to the scanners.
void XmlReader::Impl::step(Event& ev) {
    const char* p = pos;
    if (state == State::Normal) {
        if (*p == '<') {
            const char* n = p + 1;
            if (classOf(*n) & NameStart) {
                const char* q = n + 1;
                while (classOf(*q) & NameChar) {
                    ++q;
                }
                std::string_view name(n, static_cast<size_t>(q - n));
                if (*q == '>') {
                    ev.kind = XmlEventKind::ElementStart;
                    ev.name = name;
                    ev.value = {};
                    afterText = false;
                    pos = q + 1;
                    return;
                }
                if (*q == ' ' && (classOf(q[1]) & NameStart)) {
                    ev.kind = XmlEventKind::ElementOpen;
                    ev.name = name;
                    ev.value = {};
                    afterText = false;
                    element = name;
                    state = State::Attributes;
                    pos = q + 1;
                    return;
                }
            } else if (*n == '/') {
                const char* q = scanName(n + 1);
                if (*q == '>' && q != n + 1) {
                    ev.kind = XmlEventKind::ElementEnd;
                    ev.name = {n + 1, static_cast<size_t>(q - n - 1)};
                    ev.value = {};
                    afterText = false;
                    pos = q + 1;
                    return;
                }
            }
        } else if (!(classOf(*p) & (TextStop | Space))) {
            const char* q = p + 1;
            while (!(classOf(*q) & TextStop)) {
                ++q;
            }
            if (*q == '<') {
                ev.kind = XmlEventKind::CharData;
                ev.name = {p, static_cast<size_t>(q - p)};
                ev.value = {};
                afterText = true;
                pos = q;
                return;
            }
        }
    } else if (state == State::Attributes) {
        if (*p == '>') {
            ev.kind = XmlEventKind::ElementClose;
            ev.name = {};
            ev.value = {};
            state = State::Normal;
            pos = p + 1;
            return;
        }
        if (classOf(*p) & NameStart) {
            const char* q = p + 1;
            while (classOf(*q) & NameChar) {
                ++q;
            }
            if (q[0] == '=' && q[1] == '"') {
                const char* s = q + 2;
                const char* v = s;
                while (!(classOf(*v) & ValueStop)) {
                    ++v;
                }
                const char* next = *v == '"' ? v + 1 : v;
                if (*next == ' ') {
                    ++next;
                }
                if (*v == '"' && *next != 0 && !(classOf(*next) & Space)) {
                    ev.kind = XmlEventKind::Attribute;
                    ev.name = {p, static_cast<size_t>(q - p)};
                    ev.value = {s, static_cast<size_t>(v - s)};
                    pos = next;
                    return;
                }
            }
        }
    }
    scanStep(ev);
}

// The general step: every construct, refilling the window as needed.
void XmlReader::Impl::scanStep(Event& ev) {
    for (;;) {
        switch (state) {
        case State::Normal:
        case State::AtStart: {
            pending = State::Normal;
            ev.value = {};
            const char* q = scanToken(ev, pos);
            if (q == nullptr) {
                break;
            }
            pos = q;
            if (delivered(ev)) {
                state = pending;
                return;
            }
            if (pending == State::ErrorDue) {
                // A token passed over can only fail at the end of the input: report the failure
                // before EndOfInput, which must stay the last event.
                ev = Event{XmlEventKind::Error, {}, {}};
                state = State::Normal;
                return;
            }
            continue;
        }
        case State::Attributes: {
            pending = State::Attributes;
            const char* q = scanAttribute(ev, pos);
            if (q == nullptr) {
                break;
            }
            pos = q;
            state = pending;
            return;
        }
        case State::EmptyEndDue:
            ev.kind = XmlEventKind::ElementEnd;
            ev.name = element;
            ev.value = {};
            state = State::Normal;
            return;
        case State::ErrorDue:
            ev = Event{XmlEventKind::Error, {}, {}};
            state = State::Normal;
            return;
        }
        refill();
    }
}

// Whether the token just read is an event; the whitespace and comment filter.
inline bool XmlReader::Impl::delivered(const Event& ev) {
    XmlEventKind k = ev.kind;
    if (k == XmlEventKind::Whitespace) {
        // The pieces of one long run all see the token before the run.
        return options.keepWhitespace || afterText;
    }
    afterText = (textKinds >> static_cast<unsigned>(k)) & 1;
    if (k == XmlEventKind::Comment) {
        return options.reportComments;
    }
    if (k == XmlEventKind::ProcessingInstruction && state == State::AtStart) {
        // An XML declaration opening the file is not an event.
        state = State::Normal;
        return ev.name != "xml";
    }
    return true;
}

void XmlReader::Impl::refill() {
    if (state == State::Attributes && element.data() != elementCopy.data()) {
        elementCopy.assign(element);
        element = elementCopy;
    }
    if (squeeze) {
        end = squeezeSpace(buffer.get() + (pos - buffer.get()), buffer.get() + (end - buffer.get()),
                           options.exactAttributeSpaces ? exactSpaceRun : 1);
        squeeze = false;
    }
    size_t used = static_cast<size_t>(end - pos);
    char* base = buffer.get();
    if (used > capacity / 2) {
        // A token longer than half the buffer: grow, so every refill reads a good part.
        size_t grown = capacity * 2;
        std::unique_ptr<char[]> bigger;
        try {
            bigger.reset(new char[grown + 1]);
        } catch (const std::bad_alloc&) {
            throw errors::OutOfMemError("out of memory");
        }
        std::memcpy(bigger.get(), pos, used);
        buffer = std::move(bigger);
        capacity = grown;
        base = buffer.get();
    } else if (pos != base) {
        std::memmove(base, pos, used);
    }
    char* fill = base + used;
    char* limit = base + capacity;
    while (fill < limit && !eof) {
        int64_t n = file ? file->read(fill, static_cast<size_t>(limit - fill)) : 0;
        if (n <= 0) {
            eof = true; // a read error ends the input like its end
            break;
        }
        if (n > limit - fill) {
            n = limit - fill;
        }
        // A NUL byte ends the input.
        auto nul = static_cast<char*>(std::memchr(fill, 0, static_cast<size_t>(n)));
        if (nul != nullptr) {
            fill = nul;
            eof = true;
            break;
        }
        fill += n;
    }
    *fill = 0;
    pos = base;
    end = fill;
}

// 1 when the literal follows, 0 when it does not, -1 when the window ends before that is known.
int XmlReader::Impl::match(const char* p, std::string_view literal) const {
    for (char c : literal) {
        if (*p != c) {
            return more(p) ? -1 : 0;
        }
        ++p;
    }
    return 1;
}

inline const char* XmlReader::Impl::scanToken(Event& ev, const char* p) {
    char c = *p;
    if (c == '<') {
        char next = p[1];
        if (classOf(next) & NameStart) {
            return scanTag(ev, p + 1);
        }
        if (next == '/') {
            return scanEndTag(ev, p + 2);
        }
        return scanMarkup(ev, p);
    }
    uint8_t k = classOf(c);
    if (!(k & (TextStop | Space))) {
        return scanCharData(ev, p);
    }
    if (k & Space) {
        return scanWhitespace(ev, p);
    }
    if (c == '&') {
        return scanTextReference(ev, p);
    }
    // c is NUL: the sentinel or the end of the input.
    if (!eof) {
        return nullptr;
    }
    ev.kind = XmlEventKind::EndOfInput;
    ev.name = {};
    return p;
}

inline const char* XmlReader::Impl::scanCharData(Event& ev, const char* p) {
    const char* s = p;
    bool cr = false;
    for (;;) {
        while (!(classOf(*p) & TextStop)) {
            ++p;
        }
        if (*p != '\r') {
            break;
        }
        cr = true;
        ++p;
    }
    if (more(p)) {
        return nullptr;
    }
    ev.kind = XmlEventKind::CharData;
    ev.name = lineText(text, s, p, cr);
    return p;
}

const char* XmlReader::Impl::scanWhitespace(Event& ev, const char* p) {
    const char* s = p;
    bool cr = false;
    while (classOf(*p) & Space) {
        cr |= *p == '\r';
        ++p;
    }
    if (static_cast<size_t>(p - s) >= whitespacePiece) {
        // A long run: this piece ends after a fixed count of input bytes, wherever reads end.
        p = s + whitespacePiece;
        if (p[-1] == '\r') {
            if (more(p)) {
                return nullptr;
            }
            if (*p == '\n') {
                ++p; // a CR LF pair stays in one piece
            }
        }
    } else if (more(p)) {
        return nullptr;
    }
    ev.kind = XmlEventKind::Whitespace;
    ev.name = lineText(text, s, p, cr);
    return p;
}

// After "<" when no name and no "/" follows.
const char* XmlReader::Impl::scanMarkup(Event& ev, const char* p) {
    char c = p[1];
    if (c == '?') {
        return scanPi(ev, p + 2);
    }
    if (c == '!') {
        int m = match(p + 2, "--");
        if (m < 0) {
            return nullptr;
        }
        if (m > 0) {
            return scanComment(ev, p + 4);
        }
        m = match(p + 2, "[CDATA[");
        if (m < 0) {
            return nullptr;
        }
        if (m > 0) {
            return scanCData(ev, p + 9);
        }
        return scanSpecial(ev, p + 2);
    }
    if (more(p + 1)) {
        return nullptr;
    }
    // Not a tag: the "<" is text.
    ev.kind = XmlEventKind::CharData;
    ev.name = {p, 1};
    pending = State::ErrorDue;
    return p + 1;
}

// n is the first byte of the name, after "<".
inline const char* XmlReader::Impl::scanTag(Event& ev, const char* n) {
    const char* q = n + 1;
    while (classOf(*q) & NameChar) {
        ++q;
    }
    std::string_view name(n, static_cast<size_t>(q - n));
    ev.name = name;
    if (*q == '>') {
        ev.kind = XmlEventKind::ElementStart;
        return q + 1;
    }
    q = skipSpace(q);
    if (more(q)) {
        return needMore();
    }
    if (classOf(*q) & NameStart) {
        ev.kind = XmlEventKind::ElementOpen;
        element = name;
        pending = State::Attributes;
        return q;
    }
    ev.kind = XmlEventKind::ElementStart;
    if (*q == '>') {
        return q + 1;
    }
    if (*q == '/') {
        if (more(q + 1)) {
            return needMore();
        }
        if (q[1] == '>') {
            element = name;
            pending = State::EmptyEndDue;
            return q + 2;
        }
        pending = State::ErrorDue;
        return q + 1;
    }
    pending = State::ErrorDue;
    return q;
}

// p is after "</".
inline const char* XmlReader::Impl::scanEndTag(Event& ev, const char* p) {
    const char* q = scanName(p);
    ev.kind = XmlEventKind::ElementEnd;
    ev.name = {p, static_cast<size_t>(q - p)};
    if (*q == '>' && q != p) {
        return q + 1;
    }
    if (more(q)) {
        return needMore();
    }
    if (q == p) {
        pending = State::ErrorDue;
    }
    q = skipSpace(q);
    if (more(q)) {
        return needMore();
    }
    if (*q == '>') {
        return q + 1;
    }
    pending = State::ErrorDue;
    return q;
}

XmlReader::Impl::Seek XmlReader::Impl::seekTerminator(const char* q, std::string_view terminator,
                                                      const char*& at) const {
    for (;;) {
        auto m =
            static_cast<const char*>(std::memchr(q, terminator[0], static_cast<size_t>(end - q)));
        if (m == nullptr) {
            at = end;
            return eof ? Seek::Missing : Seek::More;
        }
        // The sentinel differs from every terminator byte, so this stops at the window's end.
        size_t i = 1;
        while (i < terminator.size() && m[i] == terminator[i]) {
            ++i;
        }
        at = m;
        if (i == terminator.size()) {
            return Seek::Found;
        }
        if (more(m + i)) {
            return Seek::More;
        }
        q = m + 1;
    }
}

const char* XmlReader::Impl::scanPi(Event& ev, const char* p) {
    const char* q = scanName(p);
    if (more(q)) {
        return nullptr;
    }
    ev.kind = XmlEventKind::ProcessingInstruction;
    ev.name = {p, static_cast<size_t>(q - p)};
    const char* m = nullptr;
    switch (seekTerminator(q, "?>", m)) {
    case Seek::More:
        return nullptr;
    case Seek::Missing:
        pending = State::ErrorDue;
        ev.value = lineText(value, q, end, hasCr(q, end));
        return end;
    case Seek::Found:
        break;
    }
    ev.value = lineText(value, q, m, hasCr(q, m));
    return m + 2;
}

// p is after "<!--". A comment that is not reported is read through in pieces: nothing of it
// is needed but the last bytes that may begin its end.
const char* XmlReader::Impl::scanComment(Event& ev, const char* p) {
    const char* e = nullptr;
    const char* next = nullptr;
    for (;;) {
        Seek seek = seekTerminator(p, "-->", e);
        if (seek == Seek::Found) {
            next = e + 3;
            break;
        }
        if (seek == Seek::Missing) {
            pending = State::ErrorDue;
            next = e;
            break;
        }
        if (options.reportComments) {
            return nullptr;
        }
        pos = e; // a "-" or "--" at the window's end, or the end itself
        refill();
        p = pos;
    }
    ev.kind = XmlEventKind::Comment;
    ev.name = options.reportComments ? lineText(text, p, e, hasCr(p, e)) : std::string_view();
    return next;
}

const char* XmlReader::Impl::scanCData(Event& ev, const char* p) {
    const char* m = nullptr;
    switch (seekTerminator(p, "]]>", m)) {
    case Seek::More:
        return nullptr;
    case Seek::Missing:
        pending = State::ErrorDue;
        ev.kind = XmlEventKind::CData;
        ev.name = lineText(text, p, end, hasCr(p, end));
        return end;
    case Seek::Found:
        break;
    }
    ev.kind = XmlEventKind::CData;
    ev.name = lineText(text, p, m, hasCr(p, m));
    return m + 3;
}

// p is after "<!". A construct whose text is not reported is read through in pieces.
const char* XmlReader::Impl::scanSpecial(Event& ev, const char* p) {
    const char* q = p;
    size_t depth = 0; // "<" and ">" inside are counted in pairs
    for (;;) {
        char c = *q;
        if (c == '>') {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (c == '<') {
            ++depth;
        } else if (c == 0) {
            if (!eof) {
                if (options.reportSpecial) {
                    return nullptr;
                }
                pos = q;
                refill();
                q = p = pos;
                continue;
            }
            pending = State::ErrorDue;
            ev.kind = XmlEventKind::Special;
            ev.name = options.reportSpecial ? std::string_view(p, static_cast<size_t>(q - p))
                                            : std::string_view();
            return q;
        }
        ++q;
    }
    ev.kind = XmlEventKind::Special;
    ev.name = options.reportSpecial ? std::string_view(p, static_cast<size_t>(q - p))
                                    : std::string_view();
    return q + 1;
}

const char* XmlReader::Impl::scanReference(const char* p, Reference& ref) {
    const char* q = p + 1;
    if (*q == '#') {
        ++q;
        uint32_t code = 0;
        if (*q == 'x') {
            ++q;
            // Shifting drops the high digits: only the last eight count.
            while (classOf(*q) & HexDigit) {
                code = (code << 4) | static_cast<uint32_t>(base::hexValue(*q));
                ++q;
            }
        } else {
            uint64_t decimal = 0;
            while (classOf(*q) & DecDigit) {
                decimal = decimal * 10 + static_cast<uint64_t>(*q - '0');
                if (decimal > 0x7FFFFFFF) {
                    throw errors::overflowError();
                }
                ++q;
            }
            code = static_cast<uint32_t>(decimal);
        }
        if (more(q)) {
            return nullptr;
        }
        if (*q == ';') {
            ++q;
        }
        ref.kind = Reference::Text;
        ref.bytes = {refBytes, encodeUtf8(code, refBytes)};
        return q;
    }
    const char* e = scanName(q);
    if (more(e)) {
        return nullptr;
    }
    if (e == q) {
        ref.kind = Reference::Text;
        ref.bytes = {p, 1};
        ref.error = true;
        return q;
    }
    std::string_view name(q, static_cast<size_t>(e - q));
    if (*e == ';') {
        if (const char* c = predefined(name)) {
            ref.kind = Reference::Text;
            ref.bytes = {c, 1};
        } else {
            ref.kind = Reference::Entity;
            ref.bytes = name;
        }
        return e + 1;
    }
    // No ";": the "&" and the name stay text.
    ref.kind = Reference::Text;
    ref.bytes = {p, static_cast<size_t>(e - p)};
    return e;
}

const char* XmlReader::Impl::scanTextReference(Event& ev, const char* p) {
    Reference ref;
    const char* q = scanReference(p, ref);
    if (q == nullptr) {
        return nullptr;
    }
    ev.kind = ref.kind == Reference::Entity ? XmlEventKind::Entity : XmlEventKind::CharData;
    ev.name = ref.bytes;
    if (ref.error) {
        pending = State::ErrorDue;
    }
    return q;
}

inline const char* XmlReader::Impl::scanAttribute(Event& ev, const char* p) {
    ev.value = {};
    ev.name = {};
    if (*p == '>') {
        ev.kind = XmlEventKind::ElementClose;
        pending = State::Normal;
        return p + 1;
    }
    ev.kind = XmlEventKind::Attribute;
    if (!(classOf(*p) & NameStart)) {
        return scanNameless(ev, p);
    }
    const char* q = nullptr;
    if (!scanAttributeName(ev, p, q) || !seekQuote(ev, q)) {
        return q;
    }
    return scanQuoted(ev, q);
}

// p is on a byte that cannot begin a name: "/>" closes the tag, anything else is an error.
inline const char* XmlReader::Impl::scanNameless(Event& ev, const char* p) {
    if (more(p)) {
        return needMore();
    }
    if (*p == '/') {
        if (more(p + 1)) {
            return needMore();
        }
        if (p[1] == '>') {
            ev.kind = XmlEventKind::ElementClose;
            pending = State::EmptyEndDue;
            return p + 2;
        }
        // A stray "/": an attribute without name, then the Error.
        pending = State::ErrorDue;
        return p + 1;
    }
    pending = State::ErrorDue;
    return p;
}

inline bool XmlReader::Impl::scanAttributeName(Event& ev, const char* p, const char*& q) {
    q = p + 1;
    while (classOf(*q) & NameChar) {
        ++q;
    }
    ev.name = {p, static_cast<size_t>(q - p)};
    if (*q != '=') {
        q = skipSpace(q);
        if (more(q)) {
            q = needMore();
            return false;
        }
        if (*q != '=') {
            pending = State::ErrorDue;
            return false;
        }
    }
    ++q;
    return true;
}

inline bool XmlReader::Impl::seekQuote(Event& ev, const char*& q) {
    if (*q == '"' || *q == '\'') {
        return true;
    }
    q = skipSpace(q);
    if (more(q)) {
        q = needMore();
        return false;
    }
    if (*q == '"' || *q == '\'') {
        return true;
    }
    // Guess the value: up to ">" or the next control character or space.
    const char* s = q;
    while (*q != '>' && static_cast<unsigned char>(*q) > 32) {
        ++q;
    }
    if (more(q)) {
        q = needMore();
        return false;
    }
    ev.value = {s, static_cast<size_t>(q - s)};
    pending = State::ErrorDue;
    return false;
}

inline const char* XmlReader::Impl::scanQuoted(Event& ev, const char* q) {
    char quote = *q;
    const char* s = ++q;
    // The common value, without references and with single spaces only, is used in place.
    for (;;) {
        char v = *q;
        if (!(classOf(v) & ValueStop)) {
            ++q;
            continue;
        }
        if (v == quote) {
            ev.value = {s, static_cast<size_t>(q - s)};
            return afterValue(q + 1);
        }
        if (v == ' ' && !(classOf(q[1]) & ValueStop)) {
            q += 2;
            continue;
        }
        if (v == '"' || v == '\'') {
            ++q;
            continue;
        }
        break;
    }
    value.assign(s, q);
    return scanValue(ev, q, quote);
}

// The rest of a quoted value from q on, decoded into `value`: whitespace runs, references.
const char* XmlReader::Impl::scanValue(Event& ev, const char* q, char quote) {
    bool space = false;
    bool closed = false;
    size_t run = 0;
    for (;;) {
        char v = *q;
        if (!(classOf(v) & Space)) {
            run = 0;
        }
        if (v == quote) {
            ++q;
            closed = true;
            break;
        }
        if (v == 0) {
            if (!eof) {
                return needMore();
            }
            pending = State::ErrorDue;
            break;
        }
        if (classOf(v) & Space) {
            if (options.exactAttributeSpaces) {
                // Every byte of the run is a space, up to the bytes a squeezed run keeps.
                if (run++ < exactSpaceRun) {
                    value.push_back(' ');
                }
                ++q;
                continue;
            }
            // A run of whitespace is one space, and only when more of the value follows.
            space = true;
            ++q;
            continue;
        }
        if (space) {
            value.push_back(' ');
            space = false;
        }
        if (v == '&') {
            Reference ref;
            q = scanReference(q, ref);
            if (q == nullptr) {
                return needMore();
            }
            value.append(ref.bytes);
            if (ref.error) {
                pending = State::ErrorDue;
            }
            continue;
        }
        value.push_back(v);
        ++q;
    }
    ev.value = value;
    return closed ? afterValue(q) : q;
}

// Whitespace after a value belongs to the attribute, so the next one starts at its name.
inline const char* XmlReader::Impl::afterValue(const char* q) {
    if (!(classOf(*q) & Space)) {
        return more(q) ? needMore() : q;
    }
    q = skipSpace(q);
    return more(q) ? needMore() : q;
}

std::string_view kindName(XmlEventKind kind) {
    switch (kind) {
    case XmlEventKind::Error:
        return "Error";
    case XmlEventKind::EndOfInput:
        return "EndOfInput";
    case XmlEventKind::CharData:
        return "CharData";
    case XmlEventKind::Whitespace:
        return "Whitespace";
    case XmlEventKind::Comment:
        return "Comment";
    case XmlEventKind::ProcessingInstruction:
        return "ProcessingInstruction";
    case XmlEventKind::ElementStart:
        return "ElementStart";
    case XmlEventKind::ElementEnd:
        return "ElementEnd";
    case XmlEventKind::ElementOpen:
        return "ElementOpen";
    case XmlEventKind::Attribute:
        return "Attribute";
    case XmlEventKind::ElementClose:
        return "ElementClose";
    case XmlEventKind::CData:
        return "CData";
    case XmlEventKind::Entity:
        return "Entity";
    case XmlEventKind::Special:
        return "Special";
    }
    return "Unknown";
}

XmlReader::XmlReader(std::unique_ptr<platform::File> file, std::string fileName, XmlOptions options)
    : fileName_(std::move(fileName)), impl_(std::make_unique<Impl>()) {
    impl_->file = std::move(file);
    impl_->options = options;
    impl_->capacity = blockSize;
    impl_->buffer.reset(new char[blockSize + 1]);
    impl_->buffer[0] = 0;
    impl_->pos = impl_->end = impl_->buffer.get();
}

XmlReader::XmlReader(std::string_view bytes, XmlOptions options) : impl_(std::make_unique<Impl>()) {
    // A NUL byte ends the input.
    auto nul = bytes.empty() ? nullptr
                             : static_cast<const char*>(std::memchr(bytes.data(), 0, bytes.size()));
    if (nul != nullptr) {
        bytes = bytes.substr(0, static_cast<size_t>(nul - bytes.data()));
    }
    impl_->options = options;
    impl_->capacity = bytes.size();
    impl_->buffer.reset(new char[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(impl_->buffer.get(), bytes.data(), bytes.size());
    impl_->buffer[bytes.size()] = 0;
    impl_->pos = impl_->buffer.get();
    impl_->end = impl_->pos + bytes.size();
    impl_->eof = true;
}

XmlReader::~XmlReader() = default;

std::unique_ptr<XmlReader> XmlReader::openFile(const std::string& path, XmlOptions options) {
    auto file = platform::openRead(path);
    if (!file) {
        throw errors::IOError("Unable to read file: " + path,
                              errors::Reason{platform::lastFileErrorText()});
    }
    return std::make_unique<XmlReader>(std::move(file), path, options);
}

void XmlReader::nextEvent() {
    impl_->step(event_);
}

void XmlReader::close() {
    impl_->file.reset();
    impl_->eof = true;
    impl_->buffer[0] = 0;
    impl_->pos = impl_->end = impl_->buffer.get();
    impl_->state = State::Normal;
}

} // namespace ledgerine::xlsx
