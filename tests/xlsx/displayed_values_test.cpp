// Cells written as displayed: every kind of cell through the worksheet reader, with the styles
// of a styles part.
#include "errors/errors.h"
#include "xlsx/shared_strings.h"
#include "xlsx/styles.h"
#include "xlsx/worksheet.h"
#include "xlsx/xml_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

// Style index: 0 General, 1 #,##0.00 "€", 2 built-in 14, 3 built-in 10, 4 [h]:mm:ss,
// 5 built-in 44, 6 built-in 21, 7 h:mm AM/PM, 8 dd/mm/yyyy, 9 an id with no code.
StyleFormats styles(const std::string& firstStyle = "0") {
    // Style index k of the list below takes the k-th id in the loop that follows. The &quot;
    // entities unescape to plain quotes, so id 164 reads #,##0.00 "€" and prints the euro sign as
    // literal text.
    std::string xml = "<styleSheet><numFmts count=\"4\">"
                      "<numFmt numFmtId=\"164\" formatCode=\"#,##0.00 &quot;€&quot;\"/>"
                      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
                      "<numFmt numFmtId=\"166\" formatCode=\"h:mm AM/PM\"/>"
                      "<numFmt numFmtId=\"167\" formatCode=\"dd/mm/yyyy\"/>"
                      "</numFmts><cellXfs count=\"10\">";
    // Only index 0 can be replaced, through firstStyle; indexes 1 to 9 keep the ids the comment
    // above lists, whatever the caller passes.
    for (std::string id : {firstStyle, std::string("164"), std::string("14"), std::string("10"),
                           std::string("165"), std::string("44"), std::string("21"),
                           std::string("166"), std::string("167"), std::string("200")})
        xml += "<xf numFmtId=\"" + id + "\" fontId=\"0\"/>";
    xml += "</cellXfs></styleSheet>";
    XmlReader reader(xml, XmlOptions{true, false});
    return parseStyles(reader);
}

// A one-entry shared-string table whose index 0 holds "0.5", so a t="s" cell can show that a
// shared string keeps its text even under a percent style.
SharedStrings strings() {
    XmlReader reader("<sst><si><t>0.5</t></si></sst>", XmlOptions{true, false});
    return parseSharedStrings(reader, false);
}

// The texts of a one-row sheet of the given cells.
std::vector<std::string> row(const std::string& cells, ValueForm values,
                             const StyleFormats& formats = styles(), bool date1904 = false) {
    // The given cells are wrapped in a single row r="1" with no dimension element, so the sheet's
    // shape comes from the cells alone.
    XmlReader reader("<worksheet><sheetData><row r=\"1\">" + cells +
                         "</row></sheetData></worksheet>",
                     XmlOptions{true, false});
    // Only the value form is chosen; every other CellForms field keeps its default.
    CellForms forms;
    forms.values = values;
    // For a one-row sheet, data() holds the cell texts in column order, which is what one() and
    // the index checks below rely on.
    return loadSheet(reader, formats, date1904, strings(), false, false, false, forms).data();
}

// Gives "(none)" when the row holds no text, so a case with no cell fails with a readable value
// instead of indexing an empty vector.
std::string one(const std::string& cell, ValueForm values = ValueForm::Displayed) {
    std::vector<std::string> texts = row(cell, values);
    return texts.empty() ? "(none)" : texts[0];
}

struct CellCase {
    std::string cell;
    std::string expected;
};

TEST(DisplayedValues, EveryKindOfCell) {
    // The expected texts show General keeping 15 significant digits (0.10299999999999999 gives
    // 0.103, 12345678901234567 gives 1.23456789012346E+16). They show [h] keeping whole days (1.5
    // gives 36:00:00) and code 21 dropping them even below zero (-0.25 gives 18:00:00). Texts that
    // do not parse as numbers pass through unchanged.
    const std::vector<CellCase> cases = {
        // numbers through their style's format
        {"<c r=\"A1\" s=\"1\"><v>1234.5</v></c>", "1,234.50 €"},
        {"<c r=\"A1\" s=\"3\"><v>0.256</v></c>", "25.60%"},
        {"<c r=\"A1\" s=\"5\"><v>0</v></c>", " $-   "},
        {"<c r=\"A1\" s=\"5\"><v>-1234.5</v></c>", " $(1,234.50)"},
        {"<c r=\"A1\" s=\"3\"><f>A2/2</f><v>0.5</v></c>", "50.00%"}, // a formula's number
        {"<c r=\"A1\" s=\"7\" t=\"n\"><v>0.75</v></c>", "6:00 PM"},
        // General: with no style, style 0 or an id without a code
        {"<c r=\"A1\"><v>1234.5</v></c>", "1234.5"},
        {"<c r=\"A1\"><v>0.10299999999999999</v></c>", "0.103"},
        {"<c r=\"A1\"><v>1.0000000000000001E-3</v></c>", "0.001"},
        {"<c r=\"A1\" s=\"0\"><v>-0</v></c>", "0"},
        {"<c r=\"A1\" s=\"9\"><v>12345678901234567</v></c>", "1.23456789012346E+16"},
        // dates and times from their serials, without the stored rules or their errors
        {"<c r=\"A1\" s=\"2\"><v>43647</v></c>", "7/1/2019"},
        {"<c r=\"A1\" s=\"8\"><v>43647.75</v></c>", "01/07/2019"},
        {"<c r=\"A1\" s=\"4\"><v>1.5</v></c>", "36:00:00"},
        {"<c r=\"A1\" s=\"4\"><v>-1.5</v></c>", "-36:00:00"},
        {"<c r=\"A1\" s=\"6\"><v>-0.25</v></c>", "18:00:00"},
        {"<c r=\"A1\" s=\"6\"><v>41026.479166666664</v></c>", "11:30:00"},
        // texts that are no number stay as stored
        {"<c r=\"A1\" s=\"2\" t=\"d\"><v>2019-01-01T00:00:00</v></c>", "2019-01-01T00:00:00"},
        {"<c r=\"A1\" s=\"1\"><v> 41</v></c>", " 41"},
        {"<c r=\"A1\" s=\"2\"><v>abc</v></c>", "abc"},
        {"<c r=\"A1\" s=\"6\"><v>inf</v></c>", "inf"},
        // booleans, errors, strings
        {"<c r=\"A1\" t=\"b\"><v>1</v></c>", "TRUE"},
        {"<c r=\"A1\" t=\"b\" s=\"1\"><v>0</v></c>", "FALSE"},
        {"<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>", "#DIV/0!"},
        {"<c r=\"A1\" t=\"e\"><f>NA()</f><v>#N/A</v></c>", "#N/A"},
        {"<c r=\"A1\" t=\"e\"/>", ""},
        {"<c r=\"A1\" t=\"s\" s=\"3\"><v>0</v></c>", "0.5"},
        {"<c r=\"A1\" t=\"inlineStr\" s=\"1\"><is><t>12.50</t></is></c>", "12.50"},
        {"<c r=\"A1\" t=\"str\" s=\"1\"><f>A2</f><v>0.1000</v></c>", "0.1000"},
    };
    // The cell XML is streamed on failure, since nothing else tells the cases apart.
    for (const CellCase& c : cases)
        EXPECT_EQ(one(c.cell), c.expected) << c.cell;
}

// Under the same styles, the stored form keeps numbers as written, gives dates as ISO text, times
// as hh:mm:ss and booleans in lower case, and gives error cells empty text.
TEST(DisplayedValues, StoredFormUnchanged) {
    const std::string cells = "<c r=\"A1\" s=\"1\"><v>1234.5</v></c>"
                              "<c r=\"B1\" s=\"2\"><v>43647</v></c>"
                              "<c r=\"C1\" s=\"6\"><v>0.5</v></c>"
                              "<c r=\"D1\" t=\"b\"><v>1</v></c>"
                              "<c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
                              "<c r=\"F1\"><v>0.10299999999999999</v></c>";
    std::vector<std::string> stored = row(cells, ValueForm::Stored);
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0], "1234.5");
    // Only the first 19 characters are compared, because the offset that follows depends on the
    // process's local zone, which this test does not set.
    EXPECT_EQ(stored[1].substr(0, 19), "2019-07-01T00:00:00");
    EXPECT_EQ(stored[2], "12:00:00");
    EXPECT_EQ(stored[3], "true");
    EXPECT_EQ(stored[4], "");
    EXPECT_EQ(stored[5], "0.10299999999999999");
    // The stored form's errors stay its own.
    EXPECT_THROW(one("<c r=\"A1\" s=\"6\"><v>-0.25</v></c>", ValueForm::Stored),
                 errors::RangeError);
    EXPECT_THROW(one("<c r=\"A1\" s=\"2\"><v>abc</v></c>", ValueForm::Stored), errors::ValueError);
}

// A cell without s takes cellXfs entry 0, so swapping that entry for built-in 2 prints 5 as 5.00.
// An empty StyleFormats has no entry 0, and the value falls back to General.
TEST(DisplayedValues, UnstyledCellsTakeTheFirstStyle) {
    EXPECT_EQ(row("<c r=\"A1\"><v>5</v></c>", ValueForm::Displayed, styles("2"))[0], "5.00");
    EXPECT_EQ(row("<c r=\"A1\"><v>5</v></c>", ValueForm::Displayed, StyleFormats{})[0], "5");
}

// In the 1904 system serial 43466 is 2023-01-02, which dd/mm/yyyy prints day first.
TEST(DisplayedValues, Date1904) {
    EXPECT_EQ(row("<c r=\"A1\" s=\"8\"><v>43466</v></c>", ValueForm::Displayed, styles(), true)[0],
              "02/01/2023");
}

// Boolean cells accept the words the stored rule accepts ("true", "off" here). A word it rejects
// raises ValueError in the displayed form too.
TEST(DisplayedValues, BooleanTextsAsTheStoredRuleReadsThem) {
    EXPECT_EQ(one("<c r=\"A1\" t=\"b\"><v>true</v></c>"), "TRUE");
    EXPECT_EQ(one("<c r=\"A1\" t=\"b\"><v>off</v></c>"), "FALSE");
    EXPECT_THROW(one("<c r=\"A1\" t=\"b\"><v>maybe</v></c>"), errors::ValueError);
}

TEST(DisplayedValues, CellsOutOfOrder) {
    // Cells that come out of order take the sorting path; their texts are the same.
    std::vector<std::string> texts = row("<c r=\"B1\" t=\"b\"><v>1</v></c>"
                                         "<c r=\"A1\" t=\"e\"><v>#REF!</v></c>"
                                         "<c r=\"C1\" t=\"b\"><v>yes</v></c>",
                                         ValueForm::Displayed);
    // The texts come back in column order A, B, C, whatever order the cells had in the XML, and
    // "yes" reads as TRUE.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "#REF!");
    EXPECT_EQ(texts[1], "TRUE");
    EXPECT_EQ(texts[2], "TRUE");
}

} // namespace
} // namespace ledgerine::xlsx
