#include "xlsx/cells.h"

#include "base/ascii.h"
#include "base/short_copy.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "xlsx/shared_strings.h"
#include "xlsx/xml_reader.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace ledgerine::xlsx {
namespace {

// An index as integer text; plain short digit runs, by far the most common, read directly.
int32_t indexText(std::string_view v) {
    if (std::optional<uint64_t> index = base::plainNumber(v, 9))
        return static_cast<int32_t>(*index);
    return base::parseInteger(v);
}

enum class Stop { Element, CellEnd, Pending, Eof };

bool isStartKind(XmlEventKind k) {
    return k == XmlEventKind::ElementStart || k == XmlEventKind::ElementOpen;
}

// An event that cannot belong to a cell whose end tag is missing.
bool foreignToCell(XmlEventKind k, std::string_view n) {
    if (isStartKind(k)) return n == "c" || n == "row";
    if (k == XmlEventKind::ElementEnd) return n == "row" || n == "sheetData";
    return false;
}

// Reads the whole text of the element whose start event is current, up to its end tag; into
// out, or nowhere when out is null.
Stop readElementText(XmlReader& reader, std::string_view element, std::string* out) {
    if (reader.kind() == XmlEventKind::ElementOpen) {
        // In a broken tag what follows is content.
        skipAttributes(reader);
        if (reader.kind() == XmlEventKind::EndOfInput) return Stop::Eof;
    }
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        switch (k) {
        case XmlEventKind::CharData:
        case XmlEventKind::Whitespace:
        case XmlEventKind::CData:
            if (out) base::appendShort(*out, reader.text());
            break;
        case XmlEventKind::EndOfInput:
            return Stop::Eof;
        case XmlEventKind::ElementEnd: {
            std::string_view n = localName(reader.name());
            if (n == element) return Stop::Element;
            if (n == "c") return Stop::CellEnd;
            if (foreignToCell(k, n)) return Stop::Pending;
            break;
        }
        case XmlEventKind::ElementStart:
        case XmlEventKind::ElementOpen:
            if (foreignToCell(k, localName(reader.name()))) return Stop::Pending;
            break;
        default:
            break;
        }
    }
}

// Whether General shows this stored text unchanged: a plain decimal of at most 15 significant
// digits, without a leading zero, a trailing decimal zero or an exponent, from 1E-9 to below
// 1E+15, not a negative zero. Most number cells are such, and skip the conversion.
bool generalShowsAsStored(std::string_view t) {
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    const size_t intStart = i;
    while (i < t.size() && base::isDigit(t[i]))
        ++i;
    const size_t intDigits = i - intStart;
    if (intDigits == 0 || intDigits > 15 || (intDigits > 1 && t[intStart] == '0')) return false;
    const bool zeroWhole = t[intStart] == '0';
    size_t significant = zeroWhole ? 0 : intDigits;
    if (i == t.size()) return !(zeroWhole && intStart == 1);
    if (t[i] != '.' || i + 1 == t.size() || t.back() == '0') return false;
    size_t leadingZeros = 0;
    bool seen = !zeroWhole;
    for (++i; i < t.size(); ++i) {
        if (!base::isDigit(t[i])) return false;
        if (seen || t[i] != '0') {
            seen = true;
            ++significant;
        } else {
            ++leadingZeros;
        }
    }
    return significant <= 15 && leadingZeros <= 8;
}

// A number, date or time cell's value as its format shows it; a text that is no finite number
// (an ISO date in a d cell, " 41") stays as stored.
void displayValue(const DisplayFormat& format, bool date1904, std::string& text,
                  std::string& scratch) {
    if (format.isGeneral() && generalShowsAsStored(text)) return;
    double value = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value)) return;
    scratch.clear();
    format.render(value, date1904, scratch);
    text.swap(scratch);
}

// What a cell's attributes say about it.
struct CellHead {
    CellPlace place;
    bool sawReference = false;
    bool hasType = false;
    bool hasStyle = false;
    SheetDataKind typeKind = SheetDataKind::Initial;
    SheetDataKind styleKind = SheetDataKind::Initial;
    int32_t style = -1;
};

inline void judgeType(std::string_view text, CellHead& head) {
    head.typeKind = parseDataKind(text);
}

inline void judgeStyle(std::string_view text, const CellContext& context, CellHead& head) {
    int32_t index = indexText(text);
    const auto& kinds = context.styleKinds;
    if (index < 0 || static_cast<size_t>(index) >= kinds.size())
        throw errors::indexError(index, static_cast<int64_t>(kinds.size()));
    head.styleKind = kinds[static_cast<size_t>(index)];
    head.style = index;
}

// Reads the attributes of the c tag the reader stands on (an ElementOpen) into head. Returns
// whether the reader already stands on the cell's content (a broken tag).
inline bool readCellAttributes(XmlReader& reader, const CellContext& context, CellHead& head) {
    // A type or style written before the reference is judged once the reference is read, so
    // that an error in it is told with the cell's own place.
    thread_local std::string typeText, styleText;
    bool typeWaits = false, styleWaits = false, typeFirst = false;
    forEachAttribute(reader, [&](std::string_view n, std::string_view value) {
        if (n == "r") {
            head.sawReference = true;
            CellReference ref;
            readCellReference(value, 0, ref);
            head.place.column = columnNumber(ref.letters);
            head.place.row = ref.row;
            if (context.at) *context.at = head.place;
        } else if (n == "t") {
            head.hasType = true;
            if (head.sawReference) {
                judgeType(value, head);
            } else {
                typeText.assign(value);
                typeWaits = true;
                typeFirst = !styleWaits;
            }
        } else if (n == "s") {
            head.hasStyle = true;
            if (head.sawReference) {
                judgeStyle(value, context, head);
            } else {
                styleText.assign(value);
                styleWaits = true;
            }
        }
    });
    if (typeWaits && typeFirst) judgeType(typeText, head);
    if (styleWaits) judgeStyle(styleText, context, head);
    if (typeWaits && !typeFirst) judgeType(typeText, head);
    XmlEventKind k = reader.kind();
    return k != XmlEventKind::EndOfInput && k != XmlEventKind::ElementClose;
}

// The cell's kind: a type other than "n" decides, else the style, else a type "n".
inline SheetDataKind cellKind(const CellHead& head) {
    return head.hasType && head.typeKind != SheetDataKind::Num ? head.typeKind
           : head.hasStyle                                     ? head.styleKind
           : head.hasType                                      ? SheetDataKind::Num
                                                               : SheetDataKind::Initial;
}

// The field of out that the cell's child element n fills for a cell of that kind (null where
// its text is read and dropped), with element set to n; element stays empty where the child is
// passed over.
inline std::string* childField(std::string_view n, SheetDataKind kind, const CellContext& context,
                               SheetData& out, std::string_view& element) {
    std::string* target = nullptr;
    if (n == "v") {
        switch (kind) {
        case SheetDataKind::Formula:
            if (out.kind() != SheetDataKind::Formula) out.setKind(SheetDataKind::Formula);
            target = &out.fnvalue();
            break;
        case SheetDataKind::Initial:
        case SheetDataKind::Num:
            out.setKind(SheetDataKind::Num);
            target = &out.nvalue();
            break;
        case SheetDataKind::Boolean:
            out.setKind(kind);
            target = &out.bvalue();
            break;
        case SheetDataKind::Date:
            out.setKind(kind);
            target = &out.dvalue();
            break;
        case SheetDataKind::Time:
            out.setKind(kind);
            target = &out.tValue();
            break;
        case SheetDataKind::SharedString:
            out.setKind(kind);
            target = &out.svalue();
            break;
        case SheetDataKind::Error:
            if (context.display) target = &out.error();
            break;
        default: // InlineStr takes nothing from v
            break;
        }
        if (target) element = "v";
    } else if (n == "f" && kind == SheetDataKind::Formula) {
        element = "f";
        if (out.kind() != SheetDataKind::Formula) out.setKind(SheetDataKind::Formula);
        target = context.keepFormulas ? &out.fvalue() : nullptr;
    }
    return target;
}

// The format a cell's value is shown with, as displayed; a cell without a style has the first
// style's.
inline const DisplayFormat& shownFormat(const CellContext& context, int32_t style) {
    return style >= 0 ? context.display->style(static_cast<size_t>(style))
                      : context.display->unstyled();
}

// Turns the value just read into target into its output text: a date or time by its rules or,
// as displayed, by the cell's format; a number where the context rewrites numbers.
inline void convertValue(const CellContext& context, int32_t style, const SheetData& out,
                         std::string* target, std::string& scratch) {
    if (out.kind() == SheetDataKind::Date) {
        if (context.display) {
            displayValue(shownFormat(context, style), context.date1904, *target, scratch);
        } else {
            if (context.forms)
                formatDate(*target, context.date1904, context.clock, context.forms->date, scratch);
            else
                formatDate(*target, context.date1904, context.clock, scratch);
            target->swap(scratch);
        }
    } else if (out.kind() == SheetDataKind::Time) {
        if (context.display) {
            displayValue(shownFormat(context, style), context.date1904, *target, scratch);
        } else {
            if (context.forms)
                formatTime(*target, context.forms->time, scratch);
            else
                formatTime(*target, scratch);
            target->swap(scratch);
        }
    } else if (out.kind() == SheetDataKind::Num && context.numbersRewritten) {
        if (context.display)
            displayValue(shownFormat(context, style), context.date1904, *target, scratch);
        else if (shortestNumber(*target, scratch))
            target->swap(scratch);
    }
}

// Reads the cell's children up to its end tag into out, from the current event when atContent
// is set, else from the next. Returns whether the reader stopped on an event that cannot belong
// to the cell (its end tag missing), left for the caller.
inline bool readCellContent(XmlReader& reader, const CellContext& context, SheetDataKind kind,
                            int32_t style, bool atContent, SheetData& out) {
    thread_local std::string scratch;
    for (;;) {
        if (!atContent) reader.nextEvent();
        atContent = false;
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) return false;
        if (k == XmlEventKind::ElementEnd) {
            std::string_view n = localName(reader.name());
            if (n == "c") return false;
            if (foreignToCell(k, n)) return true;
            continue;
        }
        if (!isStartKind(k)) continue;
        std::string_view n = localName(reader.name());
        if (foreignToCell(k, n)) return true;
        if (n == "is" && kind == SheetDataKind::InlineStr) {
            out.setKind(SheetDataKind::InlineStr);
            readItemText(reader, out.isvalue());
            continue;
        }
        std::string_view element;
        std::string* target = childField(n, kind, context, out, element);
        if (element.empty()) continue;
        if (target) target->clear();
        Stop stop = readElementText(reader, element, target);
        convertValue(context, style, out, target, scratch);
        if (stop == Stop::CellEnd || stop == Stop::Eof) return false;
        if (stop == Stop::Pending) return true;
    }
}

} // namespace

std::string cellName(CellPlace place) {
    std::string letters;
    for (int64_t n = place.column; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(place.row);
}

StyleDisplays::StyleDisplays(const StyleFormats& formats) {
    const std::vector<NumberFormat>& distinct = formats.formats();
    formats_.reserve(distinct.size());
    for (const NumberFormat& f : distinct)
        formats_.emplace_back(displayCode(f));
    styles_.reserve(formats.size());
    for (size_t i = 0; i < formats.size(); ++i)
        styles_.push_back(static_cast<uint32_t>(&formats[i] - distinct.data()));
}

SheetDataKind parseDataKind(std::string_view type) {
    if (type == "b") return SheetDataKind::Boolean;
    if (type == "d") return SheetDataKind::Date;
    if (type == "e") return SheetDataKind::Error;
    if (type == "inlineStr") return SheetDataKind::InlineStr;
    if (type == "n") return SheetDataKind::Num;
    if (type == "s") return SheetDataKind::SharedString;
    if (type == "str") return SheetDataKind::Formula;
    throw errors::UnKnownSheetDataKindError("unsupport sheet data kind");
}

std::vector<SheetDataKind> styleKinds(const StyleFormats& formats) {
    std::vector<SheetDataKind> kinds;
    kinds.reserve(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        FormatClass cls = formats[i].cls;
        kinds.push_back(cls == FormatClass::Date   ? SheetDataKind::Date
                        : cls == FormatClass::Time ? SheetDataKind::Time
                                                   : SheetDataKind::Num);
    }
    return kinds;
}

CellPlace parseCell(XmlReader& reader, CellPlace fallback, const CellContext& context,
                    SheetData& out, bool& pending) {
    pending = false;
    out.setKind(SheetDataKind::Initial);
    CellHead head;
    head.place = fallback;
    if (context.at) *context.at = fallback;
    bool atContent =
        reader.kind() == XmlEventKind::ElementOpen && readCellAttributes(reader, context, head);
    if (reader.kind() == XmlEventKind::EndOfInput) return head.place;
    // A negative fallback column marks a previous cell in the last possible column.
    if (!head.sawReference && head.place.column < 0) throw errors::overflowError();
    SheetDataKind kind = cellKind(head);
    if (kind == SheetDataKind::Error) {
        out.setKind(SheetDataKind::Error);
        // As displayed, an error cell shows the error its v holds.
        if (!context.display) out.error() = "error";
    }
    pending = readCellContent(reader, context, kind, head.style, atContent, out);
    return head.place;
}

std::pair<CellPlace, SheetData> parseCell(XmlReader& reader, const StyleFormats& formats,
                                          bool date1904) {
    std::vector<SheetDataKind> kinds = styleKinds(formats);
    LocalClock clock;
    CellContext context{kinds, date1904, clock};
    SheetData data;
    bool pending = false;
    CellPlace place = parseCell(reader, CellPlace{0, 0}, context, data, pending);
    return {place, std::move(data)};
}

std::string_view valueText(const SheetData& data) {
    switch (data.kind()) {
    case SheetDataKind::Initial:
        return {};
    case SheetDataKind::Formula:
        return data.fnvalue();
    default:
        return data.first();
    }
}

bool plainCellText(SheetDataKind kind, std::string_view value, const SharedStrings& strings,
                   bool displayed, std::string_view& out) {
    switch (kind) {
    case SheetDataKind::Initial:
        out = {};
        return true;
    case SheetDataKind::Error:
        out = displayed ? value : std::string_view();
        return true;
    case SheetDataKind::Boolean:
        if (value == "1" || value == "true")
            out = displayed ? "TRUE" : "true";
        else if (value == "0" || value == "false")
            out = displayed ? "FALSE" : "false";
        else
            return false;
        return true;
    case SheetDataKind::SharedString: {
        std::optional<uint64_t> index = base::plainNumber(value, 9);
        if (!index || *index >= strings.size()) return false;
        out = strings[static_cast<size_t>(*index)];
        return true;
    }
    default:
        out = value;
        return true;
    }
}

std::string_view cellText(SheetDataKind kind, std::string_view value, const SharedStrings& strings,
                          bool displayed) {
    std::string_view out;
    if (plainCellText(kind, value, strings, displayed, out)) return out;
    // What remains may raise: a boolean text other than 0, 1, true and false, a shared string
    // index that is no plain number within the list.
    if (kind == SheetDataKind::Boolean) {
        bool b = base::parseBoolean(value);
        if (displayed) return b ? "TRUE" : "FALSE";
        return b ? "true" : "false";
    }
    int64_t index = indexText(value);
    if (index < 0 || static_cast<uint64_t>(index) >= strings.size())
        throw errors::indexError(index, static_cast<int64_t>(strings.size()));
    return strings[static_cast<size_t>(index)];
}

std::string_view cellText(const SheetData& data, const SharedStrings& strings, bool displayed) {
    return cellText(data.kind(), valueText(data), strings, displayed);
}

} // namespace ledgerine::xlsx
