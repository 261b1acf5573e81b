#include "xlsx/styles.h"

#include "base/ascii.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "xlsx/number_format.h"
#include "xlsx/text_map.h"
#include "xlsx/unicode_case.h"
#include "xlsx/xml_reader.h"

#include <cstdint>
#include <optional>

namespace ledgerine::xlsx {

const std::vector<std::pair<std::string_view, std::string_view>> builtinFormats = {
    {"0", "general"},
    {"1", "0"},
    {"2", "0.00"},
    {"3", "#,##0"},
    {"4", "#,##0.00"},
    {"9", "0%"},
    {"10", "0.00%"},
    {"11", "0.00e+00"},
    {"12", "# ?/?"},
    {"13", "# ?\?/??"}, // "\?" keeps "??/" from reading as a trigraph
    {"14", "mm-dd-yy"},
    {"15", "d-mmm-yy"},
    {"16", "d-mmm"},
    {"17", "mmm-yy"},
    {"18", "h:mm am/pm"},
    {"19", "h:mm:ss am/pm"},
    {"20", "h:mm"},
    {"21", "h:mm:ss"},
    {"22", "m/d/yy h:mm"},
    {"37", "#,##0 ;(#,##0)"},
    {"38", "#,##0 ;[red](#,##0)"},
    {"39", "#,##0.00;(#,##0.00)"},
    {"40", "#,##0.00;[red](#,##0.00)"},
    {"45", "mm:ss"},
    {"46", "[h]:mm:ss"},
    {"47", "mmss.0"},
    {"48", "##0.0e+0"},
    {"49", "@"},
};

const std::vector<std::pair<std::string_view, FormatClass>> formatClasses = {
    {"##0.0e+0", FormatClass::Float},
    {"#,##0", FormatClass::Float},
    {"#,##0 ;(#,##0)", FormatClass::Float},
    {"#,##0 ;[red](#,##0)", FormatClass::Float},
    {"#,##0.00", FormatClass::Float},
    {"#,##0.00;(#,##0.00)", FormatClass::Float},
    {"#,##0.00;[red](#,##0.00)", FormatClass::Float},
    {"#,##0;(#,##0)", FormatClass::Float},
    {"0", FormatClass::Float},
    {"0.00", FormatClass::Float},
    {"0.00e+00", FormatClass::Float},
    {"@", FormatClass::Float},
    {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", FormatClass::Float},
    {"_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)", FormatClass::Float},
    {"general", FormatClass::Float},
    {"0%", FormatClass::Percentage},
    {"0.00%", FormatClass::Percentage},
    {"d-mmm", FormatClass::Date},
    {"d-mmm-yy", FormatClass::Date},
    {"d-mmm-yyyy", FormatClass::Date},
    {"dd-mmm-yyyy", FormatClass::Date},
    {"dd/mm/yy", FormatClass::Date},
    {"dd/mm/yy\\ hh:mm", FormatClass::Date},
    {"dd/mm/yyyy", FormatClass::Date},
    {"dd/mm/yyyy hh:mm:ss", FormatClass::Date},
    {"h:mm am/pm", FormatClass::Date},
    {"h:mm:ss am/pm", FormatClass::Date},
    {"m/d/yy", FormatClass::Date},
    {"m/d/yy h:mm", FormatClass::Date},
    {"m/d/yyyy", FormatClass::Date},
    {"mm-dd-yy", FormatClass::Date},
    {"mm/dd/yy h:mm am/pm", FormatClass::Date},
    {"mm/dd/yy hh:mm", FormatClass::Date},
    {"mm/dd/yyyy h:mm am/pm", FormatClass::Date},
    {"mm/dd/yyyy hh:mm:ss", FormatClass::Date},
    {"mmm-yy", FormatClass::Date},
    {"yy-mm-dd", FormatClass::Date},
    {"yyyy-mm-dd hh:mm:ss", FormatClass::Date},
    {"yyyy\\-mm\\-dd", FormatClass::Date},
    {"[h]:mm:ss", FormatClass::Time},
    {"h:mm", FormatClass::Time},
    {"h:mm:ss", FormatClass::Time},
    {"hh:mm:ss", FormatClass::Time},
    {"mm:ss", FormatClass::Time},
    {"mmss.0", FormatClass::Time},
};

std::string_view builtinFormat(std::string_view id) {
    for (const auto& [key, code] : builtinFormats)
        if (key == id) return code;
    return {};
}

namespace {

// The class of a code outside the known table, from the tokens of its first section.
FormatClass classByTokens(std::string_view code) {
    bool date = false, time = false, month = false;
    FormatScanner scanner(code);
    FormatToken token;
    while (scanner.next(token)) {
        switch (token.kind) {
        case FormatTokenKind::DateTime:
            switch (token.text[0] | 0x20) { // the letter in lowercase
            case 'y':
            case 'd':
                date = true;
                break;
            case 'm':
                month = true;
                break;
            default: // h, s
                time = true;
                break;
            }
            break;
        case FormatTokenKind::AmPm:
        case FormatTokenKind::Elapsed:
            time = true;
            break;
        default:
            break;
        }
    }
    return date    ? FormatClass::Date
           : time  ? FormatClass::Time
           : month ? FormatClass::Date
                   : FormatClass::Float;
}

// Whether the id text is a number from low to high written plainly (no sign, no leading zero).
bool idInRange(std::string_view id, int low, int high) {
    std::optional<uint64_t> n = base::plainNumber(id, 2);
    return n && id[0] != '0' && *n >= static_cast<uint64_t>(low) &&
           *n <= static_cast<uint64_t>(high);
}

} // namespace

std::string_view formatClassName(FormatClass cls) {
    switch (cls) {
    case FormatClass::Float:
        return "float";
    case FormatClass::Percentage:
        return "percentage";
    case FormatClass::Date:
        return "date";
    case FormatClass::Time:
        return "time";
    }
    return "float";
}

FormatClass formatClass(std::string_view code) {
    std::string lower = lowerUtf8(code);
    for (const auto& [key, cls] : formatClasses)
        if (key == lower) return cls;
    return classByTokens(code);
}

FormatClass codelessClass(std::string_view id) {
    // The East Asian date and time formats, whose codes depend on the reader's locale.
    bool eastAsianDate = idInRange(id, 27, 36) || idInRange(id, 50, 58) || idInRange(id, 71, 81);
    return eastAsianDate ? FormatClass::Date : FormatClass::Float;
}

std::string_view displayCode(const NumberFormat& format) {
    if (format.custom) return format.exact.empty() ? format.code : format.exact;
    std::string_view code = builtinDisplayCode(format.id);
    return code.empty() ? std::string_view("General") : code;
}

StyleFormats::StyleFormats(std::initializer_list<std::string_view> codes) {
    uint32_t id = 164;
    for (std::string_view code : codes)
        addStyle(addFormat(
            {std::to_string(id++), std::string(code), true, formatClass(code), std::string(code)}));
}

uint32_t StyleFormats::addFormat(NumberFormat format) {
    if (formats_.size() >= UINT32_MAX) throw errors::OutOfMemError("out of memory");
    formats_.push_back(std::move(format));
    return static_cast<uint32_t>(formats_.size() - 1);
}

void StyleFormats::addStyle(uint32_t format) {
    styles_.push_back(format);
}

namespace {

// An attribute value as the attribute reader gives it without exact spaces: a run of spaces
// as one, none at the end.
std::string spacesJoined(std::string_view value) {
    std::string out;
    bool space = false;
    for (char c : value) {
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

bool isStart(XmlEventKind k) {
    return k == XmlEventKind::ElementStart || k == XmlEventKind::ElementOpen;
}

// Custom codes by id text, with their spaces exact.
void readNumFmts(XmlReader& reader, TextMap<std::string>& table) {
    table = TextMap<std::string>();
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) return;
        if (k == XmlEventKind::ElementEnd && localName(reader.name()) == "numFmts") return;
        if (k != XmlEventKind::ElementOpen || localName(reader.name()) != "numFmt") continue;
        // Attributes count up to the first end of an element, the numFmt's own or not.
        std::string id, code;
        for (;;) {
            forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
                if (name == "numFmtId")
                    id = spacesJoined(value);
                else if (name == "formatCode")
                    code = std::string(value);
            });
            if (reader.kind() == XmlEventKind::EndOfInput) return;
            if (reader.kind() == XmlEventKind::ElementEnd) break;
        }
        table.set(id, std::move(code));
    }
}

// The formats of one load: the custom table in force and, by id, the position of each format
// already in the list, so that every format is copied and classed once.
struct FormatTables {
    TextMap<std::string> custom;
    TextMap<uint32_t> listed;
};

uint32_t formatFor(std::string_view id, FormatTables& tables, StyleFormats& out) {
    if (const uint32_t* at = tables.listed.find(id)) return *at;
    NumberFormat f;
    f.id = std::string(id);
    if (const std::string* custom = tables.custom.find(id)) {
        f.code = spacesJoined(*custom);
        f.custom = true;
        f.cls = formatClass(f.code);
        f.exact = *custom;
    } else if (std::string_view builtin = builtinFormat(id); !builtin.empty()) {
        f.code = std::string(builtin);
        f.cls = formatClass(builtin);
    } else {
        f.cls = codelessClass(id);
    }
    uint32_t at = out.addFormat(std::move(f));
    tables.listed.set(id, at);
    return at;
}

void readCellXfs(XmlReader& reader, FormatTables& tables, StyleFormats& out) {
    if (reader.kind() == XmlEventKind::ElementOpen) {
        // Attributes count up to the tag's close, past anything a broken tag lets in.
        for (;;) {
            forEachAttribute(reader, [](std::string_view name, std::string_view value) {
                // The count is checked but never trusted for a size.
                if (name != "count") return;
                int32_t count = base::parseInteger(spacesJoined(value));
                if (count < 0) throw errors::rangeError(count, 0, INT32_MAX);
            });
            if (reader.kind() == XmlEventKind::EndOfInput) return;
            if (reader.kind() == XmlEventKind::ElementClose) break;
        }
    }
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) return;
        if (k == XmlEventKind::ElementEnd && localName(reader.name()) == "cellXfs") return;
        if (!isStart(k) || localName(reader.name()) != "xf") continue;
        // An xf without numFmtId has the General format; one entry per xf keeps every later
        // style at its own index.
        std::string id = "0";
        if (k == XmlEventKind::ElementOpen) {
            // Text that a broken tag lets in is passed over; any tag ends the attributes.
            for (;;) {
                forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
                    if (name == "numFmtId") id = spacesJoined(value);
                });
                k = reader.kind();
                if (k == XmlEventKind::EndOfInput || k == XmlEventKind::ElementClose ||
                    isStart(k) || k == XmlEventKind::ElementEnd)
                    break;
            }
        }
        out.addStyle(formatFor(id, tables, out));
        if (k == XmlEventKind::EndOfInput) return;
    }
}

} // namespace

StyleFormats parseStyles(XmlReader& reader) {
    FormatTables tables;
    StyleFormats out;
    for (;;) {
        reader.nextEvent();
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) break;
        if (!isStart(k)) continue;
        std::string_view n = localName(reader.name());
        if (n == "numFmts") {
            if (k == XmlEventKind::ElementOpen) {
                // Its attributes (count) say nothing we need.
                while (reader.kind() != XmlEventKind::ElementClose &&
                       reader.kind() != XmlEventKind::EndOfInput)
                    reader.nextEvent();
            }
            readNumFmts(reader, tables.custom);
            // Styles read from here on name the new table's codes.
            tables.listed = TextMap<uint32_t>();
        } else if (n == "cellXfs") {
            readCellXfs(reader, tables, out);
        }
    }
    return out;
}

StyleFormats parseStyles(const std::string& path) {
    // Format codes keep their spaces for shown values ("0.00_ ;[Red]\-0.00\ " ends in one).
    auto reader = XmlReader::openFile(path, XmlOptions{true, false, false, true});
    StyleFormats out = parseStyles(*reader);
    reader->close();
    return out;
}

} // namespace ledgerine::xlsx
