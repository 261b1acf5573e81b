/*
 * Tests load whole workbook packages from disk. Each test composes its parts as XML text with
 * Part, package, workbook, rels, worksheet and the shared styles text, writes them to an archive
 * in a scratch folder, and calls parseExcel or loadWorkbook on it. rowsOf flattens a loaded Sheet
 * into comma-joined rows for comparison. A global environment points TEMP at a private folder and
 * sets the zone to Europe/Berlin before any test runs, so tempGone can check that a load, failing
 * or not, leaves no unpacking folder behind. The cases cover how sheets are found, missing and
 * damaged parts, reading on several threads, the 1904 system and the listing order.
 */
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "xlsx/loading.h"
#include "xlsx/manifest.h"
#include "xlsx/package.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using testing::PackageEntries;

// Sets a variable in this process's environment, overwriting any earlier value. _putenv_s stands
// in on Windows, which has no setenv.
void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// TEMP points at this executable's own scratch folder, so that what loads leave there can be
// checked without other executables running in parallel.
class PrivateTemp : public ::testing::Environment {
public:
    // Runs once before the first test, so every load in this executable unpacks into the private
    // TEMP and reads local times in Berlin.
    void SetUp() override {
        setVariable("TEMP", testing::scratchFolder("xlsx_loading_temp"));
        setVariable("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ after the change. Without it, local-time conversions
        // could keep the zone read at startup, and the +01:00 offsets expected below would not
        // hold.
        tzset();
    }
};
// Registering at namespace scope adds the environment during static initialization, before the
// tests run. gtest takes ownership of the object, and the pointer is kept only so that the call is
// made.
const auto* const privateTemp = ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// The scratch folder is looked up once and reused by every test, so each test gives its package a
// distinct name.
std::string folder() {
    static const std::string f = testing::scratchFolder("xlsx_loading");
    return f;
}

// Every package file lands in the shared scratch folder as name.xlsx, and its full path is
// returned for the load call.
std::string write(const std::string& name, const PackageEntries& entries) {
    std::string path = base::joinPath(folder(), name + ".xlsx");
    testing::writePackage(path, entries);
    return path;
}

// Every generated part starts with this declaration, as parts of saved workbooks do.
const char* const xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A package from its parts; the manifest lists every part given (and nothing else).
struct Part {
    // The manifest adds the leading slash itself, while the archive entry uses the name exactly as
    // given.
    std::string name; // without the leading slash
    std::string bytes;
    // false with present true stores a part that the manifest does not name; the .rels parts are
    // given that way.
    bool listed = true;  // named in the manifest
    // false with listed true makes the manifest name a part that the archive lacks, which the
    // IOError cases use.
    bool present = true; // stored in the archive
};

// The manifest is always the archive's first entry. It gives one Default for the xml extension and
// one Override per listed part.
PackageEntries package(const std::vector<Part>& parts) {
    std::string types = std::string(xmlHead) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "content-types\"><Default Extension=\"xml\" ContentType=\"application/"
                        "xml\"/>";
    for (const Part& p : parts)
        if (p.listed)
            types += "<Override PartName=\"/" + p.name + "\" ContentType=\"application/xml\"/>";
    types += "</Types>";
    PackageEntries out{{"[Content_Types].xml", types}};
    for (const Part& p : parts)
        if (p.present) out.emplace_back(p.name, p.bytes);
    return out;
}

// pr goes just before <sheets>, where a workbookPr element such as date1904 belongs.
std::string workbook(const std::string& sheets, const std::string& pr = "") {
    return std::string(xmlHead) +
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           pr + "<sheets>" + sheets + "</sheets></workbook>";
}

// Each pair becomes a worksheet-type relationship. Targets are copied verbatim, so relative,
// absolute and dot-segment forms all reach the loader as written.
std::string rels(const std::vector<std::pair<std::string, std::string>>& idTargets) {
    std::string out = std::string(xmlHead) +
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    for (const auto& [id, target] : idTargets)
        out += "<Relationship Id=\"" + id +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "worksheet\" Target=\"" +
               target + "\"/>";
    return out + "</Relationships>";
}

// Four cell styles: index 0 is General, 1 is built-in 14 (a date), 2 is custom 164 (a date and
// time) and 3 is built-in 21 (a time). The sheets below mark their date and time cells with
// indexes 1 to 3.
const std::string styles =
    std::string(xmlHead) +
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
    "  <numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"YYYY-MM-DD HH:MM:SS\"/>"
    "</numFmts>\n"
    "  <cellXfs count=\"4\">\n"
    "    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>\n"
    "    <xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
    "applyNumberFormat=\"1\"/>\n"
    "    <xf numFmtId=\"164\" fontId=\"0\"><alignment horizontal=\"left\"/></xf>\n"
    "    <xf numFmtId=\"21\" fontId=\"0\"/>\n"
    "  </cellXfs>\n"
    "</styleSheet>";

// The dimension ref is written exactly as given, even when it does not cover the rows that follow.
std::string worksheet(const std::string& dimension, const std::string& rows) {
    return std::string(xmlHead) +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
           "  <dimension ref=\"" +
           dimension + "\"/>\n  <sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>\n" +
           "  <sheetData>\n" + rows + "\n  </sheetData>\n</worksheet>";
}

// data() is taken as row-major with shape.columns texts per row, so a 2x2 sheet gives d[0], d[1]
// for row 1 and d[2], d[3] for row 2. An empty cell shows as an empty field, as in "1.5,".
std::vector<std::string> rowsOf(const Sheet& s) {
    std::vector<std::string> out;
    std::vector<std::string> d = s.data();
    for (int32_t r = 0; r < s.shape.rows; ++r) {
        std::string line;
        for (int32_t c = 0; c < s.shape.columns; ++c) {
            if (c) line += ",";
            line += d[static_cast<size_t>(r * s.shape.columns + c)];
        }
        out.push_back(line);
    }
    return out;
}

// True when no load folder is left in the private TEMP.
bool tempGone() {
    return testing::loadFoldersLeft().empty();
}

TEST(ParseExcel, RealisticWorkbookWithDeletedAndReorderedSheets) {
    // Sheets were deleted and moved: sheetIds 3 and 7 and files sheet1/sheet2 do not match.
    std::string sst = std::string(xmlHead) +
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "count=\"5\" uniqueCount=\"4\">"
                      "<si><t>Name</t></si><si><t>Amount</t></si>"
                      "<si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> "
                      "text</t></r></si><si><t>When</t></si></sst>";
    std::string summary = worksheet(
        "A1:C3",
        "    <row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\">"
        "<v>1</v></c><c r=\"C1\" t=\"s\"><v>3</v></c></row>\n"
        "    <row r=\"2\" spans=\"1:3\">\n"
        "      <c r=\"A2\" t=\"s\">\n        <v>2</v>\n      </c>\n"
        "      <c r=\"B2\">\n        <f>SUM(1,2)</f>\n        <v>3</v>\n      </c>\n"
        "      <c r=\"C2\" s=\"1\" t=\"n\"><v>43466.75</v></c>\n    </row>\n"
        "    <row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>inline</t></is></c>"
        "<c r=\"B3\" t=\"str\"><f>A1&amp;B1</f><v>NameAmount</v></c>"
        "<c r=\"C3\" s=\"3\"><v>0.5</v></c></row>");
    std::string data = worksheet(
        "A1", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v>"
              "</c></row><row r=\"2\"><c r=\"A2\"><v>1.5</v></c></row>");
    std::string hidden = worksheet("A1", "");
    std::string path = write(
        "realistic",
        package(
            {{"xl/workbook.xml",
              workbook("<sheet name=\"Summary\" sheetId=\"7\" r:id=\"rId2\"/>"
                       "<sheet name=\"Data\" sheetId=\"3\" r:id=\"rId1\"/>"
                       "<sheet name=\"Hidden\" sheetId=\"9\" state=\"hidden\" r:id=\"rId9\"/>")},
             {"xl/_rels/workbook.xml.rels",
              rels({{"rId1", "worksheets/sheet1.xml"},
                    {"rId2", "/xl/worksheets/sheet2.xml"},
                    {"rId9", "./worksheets/../worksheets/sheet3.xml"}}),
              false},
             {"xl/styles.xml", styles},
             {"xl/sharedStrings.xml", sst},
             {"xl/worksheets/sheet1.xml", data},
             {"xl/worksheets/sheet2.xml", summary},
             {"xl/worksheets/sheet3.xml", hidden}}));
    // Summary is listed first with sheetId 7 yet is read through rId2 from sheet2.xml, so the
    // relationship, not the sheetId, picks the part. rId9's dot segments resolve to sheet3.xml.
    TextMap<Sheet> sheets = parseExcel(path, "", true, false, false, false);
    ASSERT_EQ(sheets.size(), 3u);
    // Rich-text runs are joined ("Rich" and " text"), and a formula cell gives its cached value.
    // Style 1 turns 43466.75 into a date with Berlin's winter offset, and style 3 turns 0.5 into a
    // time.
    EXPECT_EQ(rowsOf(sheets.at("Summary")),
              (std::vector<std::string>{"Name,Amount,When", "Rich text,3,2019-01-01T18:00:00+01:00",
                                        "inline,NameAmount,12:00:00"}));
    EXPECT_EQ(sheets.at("Summary").colType,
              (std::vector<SheetDataKind>{SheetDataKind::SharedString, SheetDataKind::Num,
                                          SheetDataKind::Date}));
    // Data's dimension says A1, yet the rows reach B1 and A2, so the table is 2x2. The missing B2
    // is empty, boolean 1 reads as "true", and the error cell B1 shows as an empty field.
    EXPECT_EQ(rowsOf(sheets.at("Data")), (std::vector<std::string>{"true,", "1.5,"}));
    // A hidden sheet is still loaded; with no rows its shape is 0x0.
    EXPECT_EQ(sheets.at("Hidden").shape, (Shape{0, 0}));
    EXPECT_TRUE(sheets.at("Summary").header);
    EXPECT_TRUE(tempGone());

    // Naming a sheet loads that sheet alone.
    TextMap<Sheet> one = parseExcel(path, "Data", true, false, false, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(rowsOf(one.at("Data")), (std::vector<std::string>{"true,", "1.5,"}));
}

// The package has no .rels part, so r:id cannot be resolved and the sheetId alone names the file:
// 2 finds sheet2.xml.
TEST(ParseExcel, WithoutRelationshipsTheSheetIdNamesThePart) {
    std::string sheet = worksheet("A1:A1", "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
    auto entries = [&](const std::string& sheets) {
        return package({{"xl/workbook.xml", workbook(sheets)},
                        {"xl/styles.xml", styles},
                        {"xl/worksheets/sheet2.xml", sheet}});
    };
    std::string ok =
        write("by_sheet_id", entries("<sheet name=\"S\" sheetId=\"2\" r:id=\"rId5\"/>"));
    EXPECT_EQ(rowsOf(parseExcel(ok, "", true, false, false, false).at("S")),
              std::vector<std::string>{"5"});
    std::string missing =
        write("by_sheet_id_missing", entries("<sheet name=\"S\" sheetId=\"5\" r:id=\"rId5\"/>"));
    // sheetId 5 makes the loader look for sheet5, which the archive lacks, and the KeyError names
    // that key.
    try {
        parseExcel(missing, "", true, false, false, false);
        FAIL() << "no error";
    } catch (const errors::KeyError& e) {
        EXPECT_EQ(e.message(), "key not found: sheet5");
    }
    EXPECT_TRUE(tempGone());
}

struct FailureCase {
    const char* name;
    std::vector<Part> parts;
    std::string sheetName;
    std::string errorName;
    // Any other message is compared as written.
    std::string message; // "@" + part name: "Unable to read file: " + that part's path
};

TEST(ParseExcel, Failures) {
    std::string sheet = worksheet("A1:B1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    std::string wb = workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>");
    std::string wbRels = rels({{"rId1", "worksheets/sheet1.xml"}});
    // A missing styles part gives KeyError, and an unknown sheet name gives NotFoundSheetError. A
    // shared-string cell with no shared-strings part gives IndexError on the empty table. A part
    // that the manifest or the relationships name but the archive lacks gives IOError with that
    // part's path.
    const std::vector<FailureCase> cases = {
        {"no_styles",
         {{"xl/workbook.xml", wb}, {"xl/worksheets/sheet1.xml", sheet}},
         "",
         "KeyError",
         "key not found: styles"},
        {"no_such_sheet",
         {{"xl/workbook.xml", wb}, {"xl/styles.xml", styles}, {"xl/worksheets/sheet1.xml", sheet}},
         "Summary",
         "NotFoundSheetError",
         "no such sheet name: Summary"},
        {"no_shared_strings_part",
         {{"xl/workbook.xml", wb}, {"xl/styles.xml", styles}, {"xl/worksheets/sheet1.xml", sheet}},
         "",
         "IndexError",
         "index out of bounds, the container is empty"},
        {"listed_part_missing",
         {{"xl/workbook.xml", wb},
          {"xl/styles.xml", styles},
          {"xl/sharedStrings.xml", "", true, false},
          {"xl/worksheets/sheet1.xml", sheet}},
         "",
         "IOError",
         "@/xl/sharedStrings.xml"},
        {"listed_worksheet_missing",
         {{"xl/workbook.xml", wb},
          {"xl/styles.xml", styles},
          {"xl/worksheets/sheet1.xml", "", true, false}},
         "",
         "IOError",
         "@/xl/worksheets/sheet1.xml"},
        {"related_part_missing",
         {{"xl/workbook.xml", wb},
          {"xl/_rels/workbook.xml.rels", wbRels, false},
          {"xl/styles.xml", styles}},
         "",
         "IOError",
         "@/xl/worksheets/sheet1.xml"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(std::string("fail_") + c.name, package(c.parts));
        try {
            parseExcel(path, c.sheetName, true, false, false, false);
            ADD_FAILURE() << "no error";
        } catch (const errors::Error& e) {
            EXPECT_EQ(e.name(), c.errorName);
            std::string expected = c.message;
            // The expected path lies inside the load folder, whose name varies between runs. It is
            // built from loadFolderPattern, and the real message goes through maskLoadFolders, so
            // the varying name does not enter the comparison.
            if (expected[0] == '@')
                expected = "Unable to read file: " +
                           partPath(testing::loadFolderPattern(), expected.substr(1));
            EXPECT_EQ(testing::maskLoadFolders(e.message()), expected);
        }
        // Checked after every case, including the ones that throw.
        EXPECT_TRUE(tempGone());
    }
}

// Sheets read at once on several threads (every size counts as large here) come out as read
// one after another: the same sheets, and of several failing sheets the first one's error,
// with its unpacking error in place of its reader's.
TEST(ParseExcel, SheetsReadAtOnceGiveTheSameSheetsAndTheFirstErrorInOrder) {
    // Builds count rows of one numeric cell each, with values r*7919 mod 10007 so that they vary
    // from row to row, then appends last.
    auto rowsText = [](int count, const std::string& last) {
        std::string out;
        for (int r = 1; r <= count; ++r)
            out += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                   std::to_string(r * 7919 % 10007) + "</v></c></row>";
        return out + last;
    };
    // 400 rows, which gives the size unit for the grouping threshold below.
    const std::string good = worksheet("A1", rowsText(400, ""));
    // Fails at row 301, where "maybe" is no boolean word.
    const std::string badBool = worksheet(
        "A1", rowsText(300, "<row r=\"301\"><c r=\"A301\" t=\"b\"><v>maybe</v></c></row>"));
    // Fails at row 11, because the package has no shared-strings part for index 7 to refer to.
    const std::string badRef =
        worksheet("A1", rowsText(10, "<row r=\"11\"><c r=\"A11\" t=\"s\"><v>7</v></c></row>"));
    std::string sheets;
    std::vector<std::pair<std::string, std::string>> targets;
    for (int i = 1; i <= 5; ++i) {
        sheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) +
                  "\" r:id=\"rId" + std::to_string(i) + "\"/>";
        targets.emplace_back("rId" + std::to_string(i),
                             "worksheets/sheet" + std::to_string(i) + ".xml");
    }
    struct Case {
        std::string name;
        std::vector<std::string> sheets; // "" for a part missing from the archive
        std::string damaged;             // a part whose stored data is damaged
        bool fails;
    };
    // In three_fail, S3 is the first failure in listing order, ahead of the missing S4 and the bad
    // S5. In damaged_and_failing, the damaged S2 comes before the bad S3, so its unpacking error
    // is the one reported.
    const std::vector<Case> cases = {
        {"all_good", {good, good, good, good, good}, "", false},
        {"three_fail", {good, good, badBool, "", badRef}, "", true},
        {"two_fail", {good, good, good, "", badRef}, "", true},
        {"damaged_and_failing",
         {good, good, badBool, good, good},
         "xl/worksheets/sheet2.xml",
         true},
        {"damaged_first", {good, good, good, good, good}, "xl/worksheets/sheet1.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Part> parts{{"xl/workbook.xml", workbook(sheets)},
                                {"xl/_rels/workbook.xml.rels", rels(targets), false},
                                {"xl/styles.xml", styles}};
        // A sheet given as "" stays in the manifest but is left out of the archive.
        for (size_t i = 0; i < c.sheets.size(); ++i)
            parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", c.sheets[i],
                             true, !c.sheets[i].empty()});
        std::string path = write("at_once_" + c.name, package(parts));
        // The archive is read back, and the stored bytes of one entry are flipped before it is
        // written again, so unpacking that entry fails.
        if (!c.damaged.empty()) {
            std::string bytes = testing::readFile(path);
            testing::damageEntry(bytes, c.damaged, testing::Damage::FlippedData);
            testing::writeFile(path, bytes);
        }
        // One after the other; each sheet on a task of its own; about two sheets a task.
        const uint64_t overlaps[] = {UINT64_MAX, 0, 2 * good.size()};
        std::vector<std::vector<std::string>> seen[3];
        std::string reports[3];
        for (int mode = 0; mode < 3; ++mode) {
            setOverlapFrom(overlaps[mode]);
            try {
                TextMap<Sheet> table = parseExcel(path, "", true, false, false, false);
                for (int i = 1; i <= 5; ++i)
                    seen[mode].push_back(rowsOf(table.at("S" + std::to_string(i))));
            } catch (const errors::Error& e) {
                // The report is masked so that the run-specific folder names cannot make the modes
                // differ.
                reports[mode] = testing::maskLoadFolders(e.report());
            }
            EXPECT_TRUE(tempGone());
        }
        // Sets the threshold to 1 << 20 bytes afterwards, so that tests after this one do not run
        // with the last mode's value.
        setOverlapFrom(uint64_t{1} << 20);
        // Which failing sheet comes first is the listing's (the sheet map's) order.
        EXPECT_EQ(reports[0].empty(), !c.fails) << reports[0];
        for (int mode = 1; mode < 3; ++mode) {
            EXPECT_EQ(reports[mode], reports[0]) << mode;
            EXPECT_EQ(seen[mode], seen[0]) << mode;
        }
        // A failing load returns no table, so nothing is pushed for that mode.
        EXPECT_EQ(seen[0].size(), c.fails ? 0u : 5u);
    }
}

// A1 writes s before t, and B1 has no t at all; both cells still read as dates. With date1904,
// 43466 is 2023-01-02, and the .5 of B1 gives noon.
TEST(ParseExcel, Date1904AndDatesWrittenStyleBeforeType) {
    std::string sheet =
        worksheet("A1:B1", "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"n\"><v>43466</v></c>"
                           "<c r=\"B1\" s=\"2\"><v>43466.5</v></c></row>");
    std::string path = write(
        "date1904",
        package({{"xl/workbook.xml", workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>",
                                              "<workbookPr date1904=\"1\"/>")},
                 {"xl/_rels/workbook.xml.rels", rels({{"rId1", "worksheets/sheet1.xml"}}), false},
                 {"xl/styles.xml", styles},
                 {"xl/worksheets/sheet1.xml", sheet}}));
    EXPECT_EQ(rowsOf(parseExcel(path, "", false, false, false, false).at("S")),
              std::vector<std::string>{"2023-01-02T00:00:00+01:00,2023-01-02T12:00:00+01:00"});
}

// The dimension names one cell, but three rows of three cells follow, and the loaded table takes
// its 3x3 shape from the cells. The values are non-numeric texts such as A1 and stay as stored.
TEST(ParseExcel, OneCellDimensionOverAWholeTable) {
    std::string rows;
    for (int r = 1; r <= 3; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (char c : std::string("ABC"))
            rows += std::string("<c r=\"") + c + std::to_string(r) + "\"><v>" + c +
                    std::to_string(r) + "</v></c>";
        rows += "</row>";
    }
    std::string path = write(
        "one_cell_dimension",
        package({{"xl/workbook.xml", workbook("<sheet name=\"T\" sheetId=\"1\" r:id=\"rId1\"/>")},
                 {"xl/_rels/workbook.xml.rels", rels({{"rId1", "worksheets/sheet1.xml"}}), false},
                 {"xl/styles.xml", styles},
                 {"xl/worksheets/sheet1.xml", worksheet("A1", rows)}}));
    Sheet t = parseExcel(path, "", true, false, false, false).at("T");
    EXPECT_EQ(rowsOf(t), (std::vector<std::string>{"A1,B1,C1", "A2,B2,C2", "A3,B3,C3"}));
}

} // namespace
} // namespace ledgerine::xlsx

namespace ledgerine::xlsx {
namespace {

// A conversion unpacks once: the names come in listing order with every sheet, and a workbook
// without sheets stops after the index, before the styles part would be looked up.
TEST(LoadWorkbook, NamesInListingOrderWithTheirSheetsFromOneUnpacking) {
    std::string sheets;
    std::vector<Part> parts;
    for (int i = 1; i <= 3; ++i) {
        std::string n = std::to_string(i);
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        parts.push_back(
            {"xl/worksheets/sheet" + n + ".xml",
             worksheet("A1:A1", "<row r=\"1\"><c r=\"A1\"><v>" + n + "</v></c></row>")});
    }
    parts.push_back({"xl/workbook.xml", workbook(sheets)});
    parts.push_back({"xl/styles.xml", styles});
    // The archive holds the worksheets before the workbook, styles and relationships parts.
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     rels({{"rId1", "worksheets/sheet1.xml"},
                           {"rId2", "worksheets/sheet2.xml"},
                           {"rId3", "worksheets/sheet3.xml"}}),
                     false});
    std::string path = write("load_once", package(parts));
    std::vector<std::string> seen;
    std::vector<SheetTab> tabs;
    // The callback receives the index after the single unpacking. The names it returns become
    // load.names and decide which sheets are read.
    WorkbookLoad load = loadWorkbook(path, [&](const WorkbookIndex& index) {
        seen = listingNames(index);
        tabs = index.tabs;
        return seen;
    });
    // listingNames gives Sheet1, Sheet3, Sheet2 here, while the tabs keep the workbook's order 1,
    // 2, 3. readSheetNames gives the same listing order.
    EXPECT_EQ(load.names, (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet2"}));
    EXPECT_EQ(seen, load.names);
    EXPECT_EQ(load.names, readSheetNames(path));
    EXPECT_EQ(tabs, (std::vector<SheetTab>{{"Sheet1"}, {"Sheet2"}, {"Sheet3"}}));
    for (const std::string& name : load.names)
        EXPECT_EQ(load.sheets.at(name).text(0, 0), name.substr(5));
    EXPECT_TRUE(tempGone());

    // Only the chosen sheets are read, in the chosen order.
    load = loadWorkbook(path, [](const WorkbookIndex&) {
        return std::vector<std::string>{"Sheet2", "Sheet1"};
    });
    EXPECT_EQ(load.names, (std::vector<std::string>{"Sheet2", "Sheet1"}));
    EXPECT_EQ(load.sheets.size(), 2u);
    EXPECT_FALSE(load.sheets.find("Sheet3"));

    // The package has only a workbook part with no sheets. It loads without error although there
    // is no styles part, and the callback still runs.
    std::string empty = write("load_no_sheets", package({{"xl/workbook.xml", workbook("")}}));
    bool called = false;
    WorkbookLoad none = loadWorkbook(empty, [&](const WorkbookIndex& index) {
        called = true;
        return listingNames(index);
    });
    EXPECT_TRUE(none.names.empty());
    EXPECT_TRUE(none.sheets.empty());
    EXPECT_TRUE(called);
    EXPECT_TRUE(tempGone());
}

} // namespace
} // namespace ledgerine::xlsx
