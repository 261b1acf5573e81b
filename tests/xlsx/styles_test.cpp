/*
 * Checks how a styles part is read into StyleFormats. Each xf under cellXfs becomes one
 * NumberFormat, in document order. Its id is the numFmtId text, and its code comes from a numFmts
 * entry with the same id read before that xf, or else from the built-in table. formatClass then
 * sets its class, looking the code up among known codes in any letter case and otherwise scanning
 * the tokens of its first section. Further tests load a workbook to see the class decide how a
 * numeric cell is written, check the exact-spaces form used for display, and check lowerUtf8.
 */
#include "base/paths.h"
#include "errors/errors.h"
#include "support/package_builder.h"
#include "xlsx/loading.h"
#include "xlsx/styles.h"
#include "xlsx/unicode_case.h"
#include "xlsx/xml_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

// Parses a styles document held in a string, so the cases need no file on disk.
StyleFormats read(const std::string& xml) {
    XmlReader reader(xml, XmlOptions{true, false});
    return parseStyles(reader);
}

const std::string head =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// A style's format as id, code and class ("14 mm-dd-yy date"); custom codes marked with "*".
std::string describe(const NumberFormat& f) {
    // With no code, the two spaces sit side by side, as in "44  float".
    return f.id + " " + (f.custom ? "*" : "") + f.code + " " + std::string(formatClassName(f.cls));
}

// One description per style index, so the vector's order is the cellXfs order.
std::vector<std::string> describe(const StyleFormats& formats) {
    std::vector<std::string> out;
    for (size_t i = 0; i < formats.size(); ++i)
        out.push_back(describe(formats[i]));
    return out;
}

// A case is a named styleSheet body plus the expected description of each style in turn.
struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> expected;
};

// Each case shows one rule. count does not limit the entries: three xf under count 2 give three.
// An xf without numFmtId is id 0. xf under cellStyleXfs and numFmt inside dxfs are ignored. Ids
// match as text, so 014 finds no built-in code and is a codeless float.
const std::vector<Case> cases = {
    {"builtin_14", R"(<cellXfs count="1"><xf numFmtId="14"/></cellXfs>)", {"14 mm-dd-yy date"}},
    {"id_without_code", R"(<cellXfs count="1"><xf numFmtId="44"/></cellXfs>)", {"44  float"}},
    {"custom_code",
     R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts><cellXfs count="1"><xf numFmtId="164"/></cellXfs>)",
     {"164 *0.000 float"}},
    {"custom_kept_as_written",
     R"(<numFmts count="1"><numFmt numFmtId="165" formatCode="YYYY-MM-DD HH:MM:SS &quot;EUR&quot;"/></numFmts><cellXfs count="1"><xf numFmtId="165"/></cellXfs>)",
     {"165 *YYYY-MM-DD HH:MM:SS \"EUR\" date"}},
    {"custom_in_table_any_case",
     R"(<numFmts count="1"><numFmt numFmtId="165" formatCode="H:MM AM/PM"/></numFmts><cellXfs count="1"><xf numFmtId="165"/></cellXfs>)",
     {"165 *H:MM AM/PM date"}},
    {"custom_shared_by_two",
     R"(<numFmts count="1"><numFmt numFmtId="166" formatCode="0.00%"/></numFmts><cellXfs count="2"><xf numFmtId="166"/><xf numFmtId="166"/></cellXfs>)",
     {"166 *0.00% percentage", "166 *0.00% percentage"}},
    {"custom_overrides_builtin",
     R"(<numFmts count="1"><numFmt numFmtId="14" formatCode="0.0"/></numFmts><cellXfs count="1"><xf numFmtId="14"/></cellXfs>)",
     {"14 *0.0 float"}},
    {"custom_without_code",
     R"(<numFmts count="1"><numFmt numFmtId="27"/></numFmts><cellXfs count="1"><xf numFmtId="27"/></cellXfs>)",
     {"27 * float"}},
    {"count_only_reserves",
     R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="1"/><xf numFmtId="2"/></cellXfs>)",
     {"0 general float", "1 0 float", "2 0.00 float"}},
    {"xf_with_children",
     R"(<cellXfs count="2"><xf numFmtId="0"><alignment horizontal="left"/><protection locked="0"/></xf><xf numFmtId="21"/></cellXfs>)",
     {"0 general float", "21 h:mm:ss time"}},
    {"xf_without_numfmtid_keeps_indexes",
     R"(<cellXfs count="3"><xf fontId="1"/><xf/><xf numFmtId="14"/></cellXfs>)",
     {"0 general float", "0 general float", "14 mm-dd-yy date"}},
    {"cell_style_xfs_ignored",
     R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="2"/></cellXfs>)",
     {"2 0.00 float"}},
    {"dxf_numfmt_ignored",
     R"(<cellXfs count="1"><xf numFmtId="170"/></cellXfs><dxfs><dxf><numFmt numFmtId="170" formatCode="yyyy"/></dxf></dxfs>)",
     {"170  float"}},
    {"without_attributes",
     R"(<numFmts><numFmt numFmtId="164" formatCode="H:MM"/></numFmts><cellXfs><xf numFmtId="164"/></cellXfs>)",
     {"164 *H:MM time"}},
    {"ids_compared_as_text",
     R"(<cellXfs count="1"><xf numFmtId="014"/></cellXfs>)",
     {"014  float"}},
    // Styles after a second numFmts name its codes; those before keep the first ones.
    {"numfmts_replaced_between_cellxfs",
     R"(<numFmts><numFmt numFmtId="164" formatCode="0.0"/></numFmts><cellXfs><xf numFmtId="164"/></cellXfs><numFmts><numFmt numFmtId="164" formatCode="hh:mm"/></numFmts><cellXfs><xf numFmtId="164"/><xf numFmtId="164"/></cellXfs>)",
     {"164 *0.0 float", "164 *hh:mm time", "164 *hh:mm time"}},
    {"no_cellxfs", R"(<fonts count="1"><font/></fonts>)", {}},
};

TEST(ParseStyles, Entries) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // head supplies the default namespace, and each body is wrapped in it and closed.
        EXPECT_EQ(describe(read(head + c.body + "</styleSheet>")), c.expected);
    }
    // Elements are matched by local name, so a prefixed stylesheet with its own namespace is read
    // the same way.
    EXPECT_EQ(
        describe(read(
            R"(<x:styleSheet xmlns:x="urn:x"><x:cellXfs count="1"><x:xf numFmtId="20"/></x:cellXfs></x:styleSheet>)")),
        std::vector<std::string>{"20 h:mm time"});
}

// A code named by many styles is held once: the list grows with the distinct formats only.
TEST(ParseStyles, StylesShareTheirFormat) {
    // The 100000-character code is named by the 500 odd-indexed styles, and the 500 even-indexed
    // ones name built-in 44.
    std::string code(100000, '0');
    std::string xfs;
    for (int i = 0; i < 1000; ++i)
        xfs += i % 2 ? "<xf numFmtId=\"164\"/>" : "<xf numFmtId=\"44\"/>";
    StyleFormats formats = read(head + "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + code +
                                "\"/></numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>");
    ASSERT_EQ(formats.size(), 1000u);
    // Only two distinct formats are stored behind the 1000 style entries, so a long shared code
    // costs its size once.
    EXPECT_EQ(formats.formats().size(), 2u);
    EXPECT_EQ(formats[999].code, code);
    // Index 999 is odd, so it names 164; index 998 is even and names 44.
    EXPECT_EQ(formats[998].id, "44");
}

TEST(ParseStyles, BadCounts) {
    struct Bad {
        std::string count;
        std::string error;
    };
    // count must be a non-negative int: a word or empty text raises ValueError, and -2 raises
    // RangeError with the range 0 .. 2147483647.
    const std::vector<Bad> bad = {
        {"two", "ValueError: invalid integer: two"},
        {"", "ValueError: invalid integer: "},
        {"-2", "RangeError: value out of range: -2 notin 0 .. 2147483647"},
    };
    for (const Bad& b : bad) {
        try {
            read(head + "<cellXfs count=\"" + b.count +
                 "\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
            ADD_FAILURE() << b.count;
        } catch (const errors::Error& e) {
            // Name and message are joined by ": ", the same form as the expected strings.
            EXPECT_EQ(e.name() + ": " + e.message(), b.error);
        }
    }
}

TEST(FormatClass, KnownCodesKeepTheirClass) {
    // The table holds exactly 45 known codes, so adding or removing one changes this count.
    ASSERT_EQ(formatClasses.size(), 45u);
    for (const auto& [code, cls] : formatClasses) {
        EXPECT_EQ(formatClass(code), cls) << code;
        // Compared in lowercase: a code written in capitals is the same known code.
        std::string upper(code);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(formatClass(upper), cls) << upper;
    }
}

// Known codes by their table, every other code by its tokens.
TEST(FormatClass, Codes) {
    // Unknown codes are classed by tokens in their first section only. Quoted text, bracket
    // contents except elapsed parts, backslash escapes and the character after * or _ are skipped,
    // so the d in \d0.0, *d0 and _d0 counts for nothing. A y or d makes a date. An m is a month
    // unless an hour or second is present. h, s, AM/PM, a/p or [h], [m], [s] make a time. The
    // token scan gives 0.0% float, unlike the known 0%.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"general", "float"},
        {"0.00E+00", "float"},
        {"@", "float"},
        {"0%", "percentage"},
        {"d-mmm", "date"},
        {"[h]:mm:ss", "time"},
        // Numbers: none of these may become a date.
        {"0.0", "float"},
        {"#,##0.0", "float"},
        {"\"$\"#,##0.00", "float"},
        {"#,##0.00 \"€\"", "float"},
        {"[Red]0.00", "float"},
        {"[$€-407]#,##0.00", "float"},
        {"[$USD-409] #,##0.00", "float"},
        {"0.0E+00", "float"},
        {"0.0%", "float"},
        {"# ?/?", "float"},
        {"# ?\?/??", "float"},
        {"0.000", "float"},
        {"General", "float"},
        {"GENERAL", "float"},
        {";;;", "float"},
        {"", "float"},
        {"\\d0.0", "float"},
        {"0.0 \"days\"", "float"},
        {"[Blue][<=100]0;0.0", "float"},
        {"_(\"$\"* #,##0_)", "float"},
        {"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", "float"},
        {"[Color10]0;[Red]-0", "float"},
        {"[DBNum1]0", "float"},
        {"*d0", "float"},
        {"_d0", "float"},
        {"0\\h", "float"},
        {"0;yyyy", "float"}, // only the first section counts
        {"\"hello\"", "float"},
        {"[=1]\"one\";0", "float"},
        {"0 \"d", "float"},    // unterminated quote
        {"[Red0.00", "float"}, // unterminated bracket
        {"0\\", "float"},      // trailing backslash
        // Dates: a year or day decides, a month alone too.
        {"yyyy-mm-dd", "date"},
        {"YYYY-MM-DD", "date"},
        {"dd.mm.yyyy hh:mm", "date"},
        {"d", "date"},
        {"mmmm", "date"},
        {"mmm", "date"},
        {"MM", "date"},
        {"[$-409]mmmm d, yyyy", "date"},
        {"[$-F800]dddd, mmmm dd, yyyy", "date"},
        {"yyyy;0", "date"},
        {"m/d/yyyy h:mm AM/PM", "date"},
        // Times: an hour, a second, AM/PM or an elapsed part, without a year or day.
        {"hh:mm", "time"},
        {"HH:MM", "time"},
        {"mm:ss.0", "time"},
        {"hh:mm AM/PM", "time"},
        {"h a/p", "time"},
        {"AM/PM", "time"},
        {"ss", "time"},
        {"[mm]:ss", "time"},
        {"[ss]", "time"},
        {"[hh]", "time"},
        {"[H]:MM", "time"},
        {"[h", "time"}, // unterminated, but an elapsed part still
        {"[Red]h:mm", "time"},
    };
    for (const auto& [code, cls] : cases)
        EXPECT_EQ(formatClassName(formatClass(code)), cls) << code;
}

TEST(FormatClass, BuiltinIds) {
    // Every id from 0 to 82 named by a style; those without a code are numbers except the
    // East Asian dates.
    std::string xfs;
    // Ids 0 to 82, followed by four ids that match no entry as text: 027, -27, empty and 270.
    for (int id = 0; id <= 82; ++id)
        xfs += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    xfs += R"(<xf numFmtId="027"/><xf numFmtId="-27"/><xf numFmtId=""/><xf numFmtId="270"/>)";
    StyleFormats formats = read(head + "<cellXfs>" + xfs + "</cellXfs></styleSheet>");
    // 83 plus the four extra ids gives 87 entries.
    ASSERT_EQ(formats.size(), 87u);
    std::vector<std::string> dates, times, percentages, codeless;
    for (size_t i = 0; i < formats.size(); ++i) {
        const NumberFormat& f = formats[i];
        if (f.cls == FormatClass::Date) dates.push_back(f.id);
        if (f.cls == FormatClass::Time) times.push_back(f.id);
        if (f.cls == FormatClass::Percentage) percentages.push_back(f.id);
        if (f.code.empty()) codeless.push_back(f.id);
        // Each entry's code equals the built-in lookup of its id, so codeless ids report an empty
        // code, not a default.
        EXPECT_EQ(f.code, builtinFormat(f.id)) << f.id;
    }
    // The dates include codeless ids, so for those the class comes from the id alone, not from a
    // code.
    EXPECT_EQ(dates,
              (std::vector<std::string>{"14", "15", "16", "17", "18", "19", "22", "27", "28", "29",
                                        "30", "31", "32", "33", "34", "35", "36", "50", "51", "52",
                                        "53", "54", "55", "56", "57", "58", "71", "72", "73", "74",
                                        "75", "76", "77", "78", "79", "80", "81"}));
    EXPECT_EQ(times, (std::vector<std::string>{"20", "21", "45", "46", "47"}));
    EXPECT_EQ(percentages, (std::vector<std::string>{"9", "10"}));
    // 87 entries less the 28 ids with built-in codes leaves 59 codeless ones, the four odd ids
    // among them.
    EXPECT_EQ(codeless.size(), 87u - builtinFormats.size());
    ASSERT_EQ(builtinFormats.size(), 28u);
    EXPECT_EQ(builtinFormat("13"), "# ?\?/??");
}

// 1234.5 under number formats is written as stored; under dates and times by their rules.
TEST(FormatClass, CellsOfAWorkbook) {
    struct Styled {
        std::string id;
        std::string code; // custom when not empty
        std::string text; // expected; a date only by its start (the offset is the zone's)
    };
    // Serial 1234.5 read as a date and time, which is why time cells show 12:00:00.
    const std::string date = "1903-05-18T12:00:00";
    // Codes use &quot; because they are spliced straight into an XML attribute.
    const std::vector<Styled> styled = {
        {"164", "0.0", "1234.5"},
        {"165", "#,##0.0", "1234.5"},
        {"166", "&quot;$&quot;#,##0.00", "1234.5"},
        {"167", "#,##0.00 &quot;€&quot;", "1234.5"},
        {"168", "[Red]0.00", "1234.5"},
        {"169", "[$€-407]#,##0.00", "1234.5"},
        {"170", "0.0E+00", "1234.5"},
        {"171", "0.0%", "1234.5"},
        {"172", "yyyy-mm-dd", date},
        {"173", "hh:mm", "12:00:00"},
        {"174", "mm:ss.0", "12:00:00"},
        {"175", "[$-409]mmmm d, yyyy", date},
        {"12", "", "1234.5"},
        {"13", "", "1234.5"},
        {"5", "", "1234.5"},
        {"6", "", "1234.5"},
        {"7", "", "1234.5"},
        {"8", "", "1234.5"},
        {"41", "", "1234.5"},
        {"42", "", "1234.5"},
        {"43", "", "1234.5"},
        {"44", "", "1234.5"},
        {"14", "", date},
        {"27", "", date},
        {"30", "", date},
        {"20", "", "12:00:00"},
    };
    std::string numFmts, xfs, cells;
    for (size_t i = 0; i < styled.size(); ++i) {
        const Styled& s = styled[i];
        if (!s.code.empty())
            numFmts += "<numFmt numFmtId=\"" + s.id + "\" formatCode=\"" + s.code + "\"/>";
        // Style i is the i-th xf, and row i+1 uses it, so each row tests one format.
        xfs += "<xf numFmtId=\"" + s.id + "\" fontId=\"0\" applyNumberFormat=\"1\"/>";
        std::string row = std::to_string(i + 1);
        cells += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"" + std::to_string(i) +
                 "\"><v>1234.5</v></c></row>";
    }
    // Builds a one-sheet package named S; its styles part is replaced below with the styles built
    // here.
    testing::PackageEntries entries = testing::minimalWorkbook(
        {{"S", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<sheetData>" +
                   cells + "</sheetData></worksheet>"}});
    // Only the styles entry is overwritten in place; every other part of the package stays as
    // built.
    for (auto& [name, bytes] : entries)
        if (name == "xl/styles.xml")
            bytes = head + "<numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs +
                    "</cellXfs></styleSheet>";
    std::string folder = testing::scratchFolder("styles_workbook");
    testing::setTempFolder(folder);
    std::string path = base::joinPath(folder, "styled.xlsx");
    testing::writePackage(path, entries);
    Sheet sheet = parseExcel(path, "", false, false, false, false).at("S");
    // The sheet has one column, so data holds one text per styled row, in order.
    std::vector<std::string> texts = sheet.data();
    ASSERT_EQ(texts.size(), styled.size());
    for (size_t i = 0; i < styled.size(); ++i) {
        const Styled& s = styled[i];
        // Date texts are compared by prefix, because the written text goes on past the 19 compared
        // characters; every other text is compared whole.
        EXPECT_EQ(s.text == date ? texts[i].substr(0, date.size()) : texts[i], s.text)
            << s.id << " " << s.code << ": " << texts[i];
    }
}

// A style file keeps the spaces of a code for shown values; the code that is classed reads its
// spaces as every attribute does (a run as one, none at the end).
TEST(Styles, ExactSpacesOfACodeFromTheFile) {
    std::string folder = testing::scratchFolder("styles_exact_spaces");
    std::string path = base::joinPath(folder, "styles.xml");
    testing::writeFile(path,
                       head + "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00_ "
                              ";[Red]\\-0.00\\ \"/><numFmt numFmtId=\"165\" formatCode=\"h:mm  "
                              "am/pm\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"164\"/>"
                              "<xf numFmtId=\"165\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    // parseStyles here reads from a path rather than an XmlReader.
    StyleFormats formats = parseStyles(path);
    ASSERT_EQ(formats.size(), 3u);
    // The space after the final backslash is dropped from code but kept in exact, and displayCode
    // returns exact.
    EXPECT_EQ(formats[0].code, "0.00_ ;[Red]\\-0.00\\");
    EXPECT_EQ(formats[0].exact, "0.00_ ;[Red]\\-0.00\\ ");
    EXPECT_EQ(displayCode(formats[0]), "0.00_ ;[Red]\\-0.00\\ ");
    // The known code "h:mm am/pm" is a date, whatever spaces the file puts in it.
    EXPECT_EQ(formats[1].code, "h:mm am/pm");
    EXPECT_EQ(formats[1].exact, "h:mm  am/pm");
    EXPECT_EQ(formats[1].cls, FormatClass::Date);
    EXPECT_EQ(formats[2].exact, "");
    // With exact empty, displayCode gives m/d/yyyy for id 14, not the mm-dd-yy code used for
    // classing.
    EXPECT_EQ(displayCode(formats[2]), "m/d/yyyy");
}

TEST(LowerUtf8, UnicodeLetters) {
    // Capitals in Latin, Greek, Cyrillic, Armenian and fullwidth forms lower to their small
    // letters. Titlecase ǅ lowers like Ǆ, and dotted İ becomes plain i. Bytes that are not valid
    // UTF-8 pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"YYYY-MM-DD", "yyyy-mm-dd"},
        {"ÀÉÎÕÜ Ÿ", "àéîõü ÿ"},
        {"ĀĂĄĆŁŃŒŠŽ", "āăąćłńœšž"},
        {"ǄǅƁƩ", "ǆǆɓʃ"},
        {"ΑΒΓΔ ΆΏ", "αβγδ άώ"},
        {"ДЕНЬ ЁЇ", "день ёї"},
        {"ԱԲԳ", "աբգ"},
        {"ＡＢＣ", "ａｂｃ"},
        {"İ", "i"},
        {"\xFF\xC3", "\xFF\xC3"}, // not UTF-8: bytes kept
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lowerUtf8(in), out) << in;
}

} // namespace
} // namespace ledgerine::xlsx
