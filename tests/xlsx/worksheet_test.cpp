/*
 * Checks the worksheet readers, which turn worksheet XML plus StyleFormats and SharedStrings into
 * a Sheet. The two paths, parseSheet followed by toSheet and loadSheet in one pass, must give the
 * same result. Each entry of the case table runs through both: dimensions and their growth by
 * cells, cells and rows without references, out-of-order and duplicate cells, headers, trimming
 * and errors. Other tests cover the error place left by a failing cell, the optional forms in
 * CellForms, the RawSheet slot layout, and a huge dimension that stores only its cells.
 */
#include "base/error_place.h"
#include "errors/errors.h"
#include "xlsx/shared_strings.h"
#include "xlsx/worksheet.h"
#include "xlsx/xml_reader.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using K = SheetDataKind;

// Styles by index: s="0" is general, s="1" a date and s="2" a time; any s of 3 or more raises
// IndexError.
const StyleFormats formats = {"general", "mm-dd-yy", "h:mm:ss"};

// Three shared strings, s0 to s2, so a shared-string index outside 0 .. 2 raises IndexError.
SharedStrings strings() {
    XmlReader reader("<sst uniqueCount=\"3\"><si><t>s0</t></si><si><t>s1</t></si>"
                     "<si><t>s2</t></si></sst>",
                     XmlOptions{true, false});
    return parseSharedStrings(reader, false);
}

// Surrounds the data with views, format properties and margins, so the readers must skip elements
// they do not use. An empty dimension leaves the dimension element out.
std::string sheetXml(const std::string& dimension, const std::string& data) {
    std::string dim = dimension.empty() ? "" : "<dimension ref=\"" + dimension + "\"/>";
    return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"urn:main\">" + dim +
           "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>" +
           data + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

// Everything the two paths are compared on; when reading fails, the error text takes the place of
// the sheet.
struct Result {
    Result() = default;
    Result(Shape s, std::vector<std::string> d, std::vector<SheetDataKind> t, bool h,
           std::string e = "")
        : shape(s), data(std::move(d)), colType(std::move(t)), header(h), error(std::move(e)) {}
    Shape shape;
    std::vector<std::string> data;
    std::vector<SheetDataKind> colType;
    bool header = false;
    std::string error;
    bool operator==(const Result&) const = default;
};

// Prints a Result so a failed comparison shows shape, texts, kinds as integers, header flag and
// error.
std::ostream& operator<<(std::ostream& os, const Result& r) {
    os << "(" << r.shape.rows << "," << r.shape.columns << ") [";
    for (const auto& d : r.data)
        os << "'" << d << "' ";
    os << "] types[";
    for (auto k : r.colType)
        os << static_cast<int>(k) << " ";
    return os << "] header " << r.header << " error '" << r.error << "'";
}

Result of(const Sheet& s) {
    // The error stays empty because a sheet was built.
    return Result{s.shape, s.data(), s.colType, s.header, ""};
}

// Two-step path: parseSheet gathers raw cells, and toSheet resolves shared strings and the header.
// Any errors.Error is turned into a Result, so failures compare like sheets.
Result twoStep(const std::string& xml, bool header, bool skipHeaders, bool trim) {
    try {
        XmlReader reader(xml, XmlOptions{true, false});
        RawSheet raw = parseSheet(reader, formats, false, trim);
        return of(toSheet(raw, strings(), header, skipHeaders));
    } catch (const errors::Error& e) {
        return Result{{}, {}, {}, false, e.name() + ": " + e.message()};
    }
}

// One-pass path: loadSheet reads and resolves in the same call, catching errors the same way as
// twoStep.
Result streamed(const std::string& xml, bool header, bool skipHeaders, bool trim) {
    try {
        XmlReader reader(xml, XmlOptions{true, false});
        return of(loadSheet(reader, formats, false, strings(), header, skipHeaders, trim));
    } catch (const errors::Error& e) {
        return Result{{}, {}, {}, false, e.name() + ": " + e.message()};
    }
}

// header defaults to true, so most cases keep the first row in data and take column kinds from the
// row after it.
struct Case {
    const char* name;
    std::string xml;
    Result expected;
    bool header = true;
    bool skipHeaders = false;
    bool trim = false;
};

const std::vector<std::string> none;

// With header false, kinds come from the first row; skipHeaders drops the first row and reports
// header false. The dimension only starts the shape, cells grow it, and a row or cell without r
// follows the previous one. A later duplicate replaces an earlier one, even with an empty cell.
// Read errors such as an unknown t come before text errors, which follow slot order. So a replaced
// cell or a skipped header raises nothing.
const std::vector<Case> cases = {
    {"range_with_gaps",
     sheetXml("A1:C2", R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1" t="s"><v>0</v></c></row>)"
                       R"(<row r="2"><c r="B2" t="s"><v>1</v></c></row>)"),
     {{2, 3}, {"1", "", "s0", "", "s1", ""}, {K::Initial, K::SharedString, K::Initial}, true}},
    {"colType_from_first_row_without_header",
     sheetXml("A1:C2", R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1" t="s"><v>0</v></c></row>)"
                       R"(<row r="2"><c r="B2" t="s"><v>1</v></c></row>)"),
     {{2, 3}, {"1", "", "s0", "", "s1", ""}, {K::Num, K::Initial, K::SharedString}, false},
     false},
    {"empty_with_dimension_a1", sheetXml("A1", ""), {{0, 0}, none, {}, true}},
    {"empty_without_dimension", sheetXml("", ""), {{0, 0}, none, {}, true}},
    {"range_starting_at_b2",
     sheetXml("B2:C3", R"(<row r="2"><c r="B2"><v>x</v></c></row>)"),
     {{2, 2}, {"x", "", "", ""}, {K::Initial, K::Initial}, true}},
    {"columns_beyond_z",
     sheetXml("A1:AB1", R"(<row r="1"><c r="AA1"><v>7</v></c></row>)"),
     {{1, 28},
      {"", "", "", "", "", "", "", "", "", "", "", "", "",  "",
       "", "", "", "", "", "", "", "", "", "", "", "", "7", ""},
      std::vector<SheetDataKind>(28, K::Initial),
      true}},
    {"skip_headers",
     sheetXml("A1:B3", R"(<row r="1"><c r="A1"><v>h1</v></c><c r="B1"><v>h2</v></c></row>)"
                       R"(<row r="2"><c r="A2" t="b"><v>1</v></c><c r="B2"><v>2</v></c></row>)"
                       R"(<row r="3"><c r="A3"><v>3</v></c></row>)"),
     {{2, 2}, {"true", "2", "3", ""}, {K::Boolean, K::Num}, false},
     true,
     true},
    {"single_row_with_header",
     sheetXml("A1:B1", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"),
     {{1, 2}, {"1", "2"}, {K::Initial, K::Initial}, true}},
    {"cells_extend_the_dimension",
     sheetXml("A1:B2",
              R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="C3"><v>9</v></c></row>)"),
     {{3, 3}, {"1", "", "", "", "", "", "", "", "9"}, {K::Initial, K::Initial, K::Initial}, true}},
    {"one_cell_dimension_over_a_table",
     sheetXml("B2", R"(<row r="2"><c r="B2"><v>a</v></c><c r="C2"><v>b</v></c></row>)"
                    R"(<row r="3"><c r="B3"><v>c</v></c></row>)"),
     {{2, 2}, {"a", "b", "c", ""}, {K::Num, K::Initial}, true}},
    {"no_dimension",
     sheetXml("", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"),
     {{1, 2}, {"1", "2"}, {K::Initial, K::Initial}, true}},
    {"row_and_cells_without_r",
     sheetXml(
         "",
         R"(<row><c><v>1</v></c><c t="s"><v>2</v></c></row><row><c r="B2"><v>3</v></c><c><v>4</v></c></row>)"
         R"(<row r="5"><c><v>5</v></c></row><row><c t="b"><v>0</v></c></row>)"),
     {{6, 3},
      {"1", "s2", "", "", "3", "4", "", "", "", "", "", "", "5", "", "", "false", "", ""},
      {K::Initial, K::Num, K::Num},
      true}},
    {"sheet_data_right_after_dimension",
     "<worksheet><dimension ref=\"A1:A2\"/><sheetData><row><c r=\"A2\"><v>2</v></c></row>"
     "</sheetData></worksheet>",
     {{2, 1}, {"", "2"}, {K::Num}, true}},
    {"prefixed_and_attributed",
     R"(<x:worksheet xmlns:x="urn:main"><x:dimension ref="A1:B1"/><x:sheetData foo="1"><x:row r="1"><x:c r="B1" t="s"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
     {{1, 2}, {"", "s1"}, {K::Initial, K::Initial}, true}},
    {"out_of_order_and_duplicates",
     sheetXml("A1:B2", R"(<row r="2"><c r="B2"><v>late</v></c><c r="A2"><v>a2</v></c></row>)"
                       R"(<row r="1"><c r="A1"><v>first</v></c><c r="A1" t="s"><v>2</v></c></row>)"
                       R"(<row r="2"><c r="B2"/></row>)"),
     {{2, 2}, {"s2", "", "a2", ""}, {K::Num, K::Initial}, true}},
    {"duplicate_in_order_replaces",
     sheetXml(
         "A1:B1",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="B1"><v>3</v></c></row>)"),
     {{1, 2}, {"1", "3"}, {K::Initial, K::Initial}, true}},
    {"trim_cuts_rows_after_the_last_cell",
     sheetXml(
         "A1:B5",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row><row r="2"><c r="A2"><v>3</v></c></row>)"),
     {{2, 2}, {"1", "2", "3", ""}, {K::Num, K::Initial}, true},
     true,
     false,
     true},
    {"trim_without_columns",
     sheetXml("", ""),
     {{}, {}, {}, false, "DivByZeroError: division by zero"},
     true,
     false,
     true},
    {"dimension_reversed_one_way",
     sheetXml("C1:A2", ""),
     {{}, {}, {}, false, "RangeError: value out of range: -2 notin 0 .. 2147483647"}},
    {"dimension_reversed_both_ways",
     sheetXml("C3:A1", ""),
     {{}, {}, {}, false, "RangeError: value out of range: -1 notin 0 .. 2147483647"}},
    {"dimension_beyond_32_bits",
     sheetXml("A1:XFD1048576", ""),
     {{}, {}, {}, false, "OverflowError: over- or underflow"}},
    {"cells_beyond_32_bits",
     sheetXml(
         "",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)"),
     {{}, {}, {}, false, "OverflowError: over- or underflow"}},
    {"read_errors_before_text_errors",
     sheetXml(
         "A1:B2",
         R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row><row r="2"><c r="B2" t="q"><v>1</v></c></row>)"),
     {{}, {}, {}, false, "UnKnownSheetDataKindError: unsupport sheet data kind"}},
    {"first_text_error_by_slot",
     sheetXml("A1:B1",
              R"(<row r="1"><c r="B1" t="b"><v>maybe</v></c><c r="A1" t="s"><v>7</v></c></row>)"),
     {{}, {}, {}, false, "IndexError: index 7 not in 0 .. 2"}},
    {"text_error_in_order",
     sheetXml("A1:B1",
              R"(<row r="1"><c r="A1" t="b"><v>maybe</v></c><c r="B1" t="s"><v>7</v></c></row>)"),
     {{}, {}, {}, false, "ValueError: cannot interpret as a bool: maybe"}},
    {"replaced_cell_raises_nothing",
     sheetXml(
         "A1:B1",
         R"(<row r="1"><c r="A1" t="s"><v>7</v></c><c r="B1"><v>1</v></c><c r="A1"><v>ok</v></c></row>)"),
     {{1, 2}, {"ok", "1"}, {K::Initial, K::Initial}, true}},
    {"full_index_rules_in_text",
     sheetXml("A1:B1",
              R"(<row r="1"><c r="A1" t="s"><v>+1</v></c><c r="B1" t="b"><v>Yes</v></c></row>)"),
     {{1, 2}, {"s1", "true"}, {K::Initial, K::Initial}, true}},
    {"skipped_header_row_raises_nothing",
     sheetXml(
         "A1:A2",
         R"(<row r="1"><c r="A1" t="s"><v>9</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"),
     {{1, 1}, {"2"}, {K::Num}, false},
     true,
     true},
    {"formula_cells_give_their_cached_values",
     sheetXml("A1:C1", R"(<row r="1"><c r="A1" t="str"><f>B1&amp;C1</f><v>xy</v></c>)"
                       R"(<c r="B1" t="str"><f t="shared" si="0"/><v>z</v></c>)"
                       R"(<c r="C1" t="str"><f>1+<x/>2</f></c></row>)"),
     {{1, 3}, {"xy", "z", ""}, {K::Initial, K::Initial, K::Initial}, true}},
    {"formula_without_end_reads_next_cell",
     sheetXml("A1:B1", R"(<row r="1"><c r="A1" t="str"><f>x<c r="B1"><v>2</v></c></row>)"),
     {{1, 2}, {"", "2"}, {K::Initial, K::Initial}, true}},
    // Runs longer than the XML reader's whitespace pieces, between elements, inside tags and
    // inside values: the pieces of a value join up again.
    {"long_whitespace_runs",
     sheetXml("A1:B1", "<row r=\"1\">" + std::string(9000, ' ') + "<c" + std::string(9000, '\n') +
                           "r=\"A1\"><v>" + std::string(5000, ' ') +
                           "41</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" +
                           std::string(6000, '\t') + "x</t></is></c></row>"),
     {{1, 2},
      {std::string(5000, ' ') + "41", std::string(6000, '\t') + "x"},
      {K::Initial, K::Initial},
      true}},
    {"error_cell_is_empty",
     sheetXml("A1:B1",
              R"(<row r="1"><c r="A1" t="e"><v>#DIV/0!</v></c><c r="B1"><v>2</v></c></row>)"),
     {{1, 2}, {"", "2"}, {K::Initial, K::Initial}, true}},
    {"missing_cell_end_reads_next_cell",
     sheetXml("A1:B1", R"(<row r="1"><c r="A1"><v>1</v><c r="B1"><v>2</v></c></row>)"),
     {{1, 2}, {"1", "2"}, {K::Initial, K::Initial}, true}},
};

// An error in a cell leaves the cell's reference as the error's place, whichever attribute
// comes first and whether the cell's text is made while reading or afterwards.
TEST(Worksheet, ErrorsInCellsNameTheCell) {
    struct Case {
        std::string data;
        std::string error;
        std::string cell;
    };
    // The error names its cell whether r comes before or after t or s. Under style 1, the value x
    // raises ValueError. s="9" is past the three styles.
    const Case cases[] = {
        {R"(<row r="7"><c r="A7"><v>1</v></c><c r="C7" s="1"><v>x</v></c></row>)",
         "ValueError: invalid integer: x", "C7"},
        {R"(<row r="2"><c t="zz" r="B2"><v>1</v></c></row>)",
         "UnKnownSheetDataKindError: unsupport sheet data kind", "B2"},
        {R"(<row r="4"><c s="9" r="AB4"><v>1</v></c></row>)", "IndexError: index 9 not in 0 .. 2",
         "AB4"},
        // Without r: the column after the previous cell.
        {R"(<row r="3"><c r="A3"><v>1</v></c><c t="b"><v>maybe</v></c></row>)",
         "ValueError: cannot interpret as a bool: maybe", "B3"},
        {R"(<row r="5"><c r="E5" t="s"><v>7</v></c></row>)", "IndexError: index 7 not in 0 .. 2",
         "E5"},
        // Out of order: texts are made after sorting.
        {R"(<row r="9"><c r="D9"><v>1</v></c><c r="B9" t="b"><v>2</v></c></row>)",
         "ValueError: cannot interpret as a bool: 2", "B9"},
        // Not in a cell.
        {R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2147483647"/><row/>)",
         "OverflowError: over- or underflow", ""},
    };
    for (const Case& c : cases) {
        // The error place is shared state, so it is cleared before each case and taken after,
        // leaving nothing for the next one.
        base::clearErrorPlace();
        Result r = streamed(sheetXml("", c.data), true, false, false);
        EXPECT_EQ(r.error, c.error) << c.data;
        EXPECT_EQ(base::takeErrorPlace().cell, c.cell) << c.data;
    }
}

// The shortest form applies only to untyped and t="n" cells. 0.10299999999999999 becomes 0.103,
// and 8323.3799999999992 becomes 8323.38. str and inline-string cells keep their text, and the
// 20-digit integer comes back as written.
TEST(Worksheet, ShortestNumbersOnlyInNumberCells) {
    CellForms forms;
    forms.numbers = NumberForm::Shortest;
    const std::string xml =
        sheetXml("A1:E1", R"(<row r="1"><c r="A1"><v>0.10299999999999999</v></c>)"
                          R"(<c r="B1" t="n"><v>8323.3799999999992</v></c>)"
                          R"(<c r="C1" t="str"><v>0.10299999999999999</v></c>)"
                          R"(<c r="D1" t="inlineStr"><is><t>0.10299999999999999</t></is></c>)"
                          R"(<c r="E1"><v>12345678901234567890</v></c></row>)");
    XmlReader reader(xml, XmlOptions{true, false});
    Sheet sheet = loadSheet(reader, formats, false, strings(), true, false, false, forms);
    EXPECT_EQ(sheet.data(),
              (std::vector<std::string>{"0.103", "8323.38", "0.10299999999999999",
                                        "0.10299999999999999", "12345678901234567890"}));
}

// A1 under date style 1 and B1 under time style 2 use the given patterns. So 43647.5 gives
// 01/07/2019 and 0.75 gives 18.00, while unstyled C1 keeps its number. A t="d" cell holding ISO
// text is kept as written, and one holding a serial takes the date pattern.
TEST(Worksheet, PatternsOnlyInDateAndTimeCells) {
    CellForms forms;
    forms.date = *DatePattern::parse("%d/%m/%Y", DatePattern::Scope::Date);
    forms.time = *DatePattern::parse("%H.%M", DatePattern::Scope::Time);
    const std::string xml = sheetXml(
        "A1:E1", R"(<row r="1"><c r="A1" s="1"><v>43647.5</v></c><c r="B1" s="2"><v>0.75</v></c>)"
                 R"(<c r="C1"><v>43647.5</v></c><c r="D1" t="d"><v>2019-07-01T10:00:00</v></c>)"
                 R"(<c r="E1" t="d"><v>43647</v></c></row>)");
    XmlReader reader(xml, XmlOptions{true, false});
    Sheet sheet = loadSheet(reader, formats, false, strings(), true, false, false, forms);
    EXPECT_EQ(sheet.data(), (std::vector<std::string>{"01/07/2019", "18.00", "43647.5",
                                                      "2019-07-01T10:00:00", "01/07/2019"}));
}

// The process time zone is fixed to Europe/Berlin before any case runs, through the platform's own
// call on Windows.
TEST(Worksheet, BothPathsAgree) {
#ifdef _WIN32
    _putenv_s("TZ", "Europe/Berlin");
    _tzset();
#else
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
#endif
    // Each case must give the identical Result on both paths, errors included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(twoStep(c.xml, c.header, c.skipHeaders, c.trim), c.expected);
        EXPECT_EQ(streamed(c.xml, c.header, c.skipHeaders, c.trim), c.expected);
    }
}

TEST(Worksheet, RawSheetSlots) {
    XmlReader reader(
        sheetXml(
            "B2:D5",
            R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="5"><c r="D5" s="1"><v>43466</v></c></row>)"),
        XmlOptions{true, false});
    // B2:D5 gives 4 rows by 3 columns with first row and column 2. A slot index is row offset
    // times columns plus column offset: B2 is 0, and D5 is (5-2)*3 + (4-2) = 11. Style 1 gives D5
    // the Date kind.
    RawSheet raw = parseSheet(reader, formats, false, false);
    EXPECT_EQ(raw.shape, (Shape{4, 3}));
    EXPECT_EQ(raw.firstColumn, 2);
    EXPECT_EQ(raw.firstRow, 2);
    ASSERT_EQ(raw.cells.size(), 2u);
    EXPECT_EQ(raw.cells[0].index, 0);
    EXPECT_EQ(raw.cells[0].data.nvalue(), "1");
    EXPECT_EQ(raw.cells[1].index, 11);
    EXPECT_EQ(raw.cells[1].data.kind(), K::Date);
}

// BXX is 2*676 + 24*26 + 24 = 2000, so the dimension spans 100000 * 2000 = 200,000,000 slots.
TEST(Worksheet, HugeDimensionCostsOnlyItsCells) {
    std::string xml =
        sheetXml("A1:BXX100000", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
                                 R"(<row r="500"><c r="C500"><v>2</v></c></row>)"
                                 R"(<row r="100000"><c r="BXX100000"><v>3</v></c></row>)");
    XmlReader reader(xml, XmlOptions{true, false});
    Sheet s = loadSheet(reader, formats, false, strings(), true, false, false);
    EXPECT_EQ(s.shape, (Shape{100000, 2000}));
    // Only the three cells are stored, and storage stays under 4096 bytes however large the shape.
    EXPECT_EQ(s.storedCells(), 3u);
    EXPECT_LT(s.storageBytes(), 4096u);
    // Positions are zero-based from the origin, so BXX100000 reads at (99999, 1999) and C500 at
    // (499, 2).
    EXPECT_EQ(s.text(99999, 1999), "3");
    EXPECT_EQ(s.text(499, 2), "2");

    XmlReader again(xml, XmlOptions{true, false});
    RawSheet raw = parseSheet(again, formats, false, false);
    // parseSheet likewise keeps one raw cell per cell in the XML, not one per slot.
    EXPECT_EQ(raw.cells.size(), 3u);
}

} // namespace
} // namespace ledgerine::xlsx
