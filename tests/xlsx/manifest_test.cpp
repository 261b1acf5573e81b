/*
 * Tests the xlsx manifest readers: the root namespace-prefix probe, the content-types part table,
 * the workbook index (sheets, relationship ids, tab states, date1904), relationship part and
 * target names, and readSheetNames on whole packages. Most cases build small XML strings from the
 * shared helpers and feed them to an XmlReader, so no file is needed. pairs and sorted flatten
 * TextMap results, so a test can compare iteration order exactly or ignore it. Package tests write
 * a zip with writePackage, call readSheetNames and then require loadFoldersLeft to be empty, so
 * every load must remove its temporary directory whether it returns or throws.
 */
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "xlsx/manifest.h"
#include "xlsx/package.h"
#include "xlsx/xml_reader.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using testing::minimalWorkbook;
using testing::PackageEntries;
using testing::scratchFolder;
using testing::writeFile;
using testing::writePackage;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// This executable gets a temporary folder of its own, so that what loads leave there shows.
const bool privateTemp = [] {
    // The lambda runs during static initialisation, before any test body, so every load in this
    // executable extracts into this scratch folder; the bool only gives the call somewhere to run.
    std::string folder = scratchFolder("manifest_test_temp");
    ::ledgerine::testing::setTempFolder(folder);
    return true;
}();

// The entries in iteration order.
Pairs pairs(const TextMap<std::string>& map) {
    // Keeps TextMap's own iteration order, which follows its slot table rather than insertion, so
    // tests that compare this vector directly are checking slot order.
    Pairs out;
    for (const auto& e : map)
        out.emplace_back(e.key, e.value);
    return out;
}
Pairs sorted(Pairs p) {
    // Sorting by key and then value lets a test compare a map's content when its order is not
    // under test; the copy leaves the caller's vector unchanged.
    std::sort(p.begin(), p.end());
    return p;
}

PartTable partTableOf(const std::string& xml) {
    // The empty braces give the reader its default options; partTableOf and indexOf let a case
    // pass XML text straight to the reader overloads of the readers, skipping the file-path
    // overloads.
    XmlReader reader(xml, {});
    return readPartTable(reader);
}
WorkbookIndex indexOf(const std::string& xml) {
    XmlReader reader(xml, {});
    return readWorkbookIndex(reader);
}

const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string typesOpen =
    decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
// The content type is fixed because readPartTable keys only on PartName, as the "attribute order
// and content type ignored" case confirms.
std::string override(const std::string& part) {
    return "<Override PartName=\"" + part + "\" ContentType=\"application/xml\"/>";
}
const std::string workbookOpen =
    decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// sheetId and relationship id share one number, so sheet("Data", "1") yields sheetId "1" and r:id
// "rId1"; the expected relIds in later tests rely on this.
std::string sheet(const std::string& name, const std::string& id) {
    return "<sheet name=\"" + name + "\" sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
}
std::string sheetsOf(const Names& names) {
    std::string out = "<sheets>";
    // Ids count from 1 in list order, so sheetsOf({"A", "B"}) gives A sheetId 1 with rId1 and B
    // sheetId 2 with rId2.
    for (size_t i = 0; i < names.size(); ++i)
        out += sheet(names[i], std::to_string(i + 1));
    return out + "</sheets>";
}

// The prefix comes back with its colon, or empty when the root has none. The cases cover a
// processing instruction before the root, a two-colon prefix kept whole, a bare leading colon, a
// root without attributes, and empty input.
TEST(NamespacePrefix, ReadsTheRootsPrefix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {typesOpen + "</Types>", ""},
        {decl + "<x:workbook xmlns:x=\"urn:x\"></x:workbook>", "x:"},
        {"<?mso-application progid=\"Excel.Sheet\"?><x:workbook xmlns:x=\"urn:x\"/>", "x:"},
        {"<a:b:workbook xmlns:a=\"urn:a\"/>", "a:b:"},
        {"<:workbook a=\"1\"/>", ""},
        {"<x:workbook/>", ""}, // no attributes: not an ElementOpen
        {"", ""},
    };
    for (const auto& [xml, prefix] : cases) {
        XmlReader reader(xml, {});
        EXPECT_EQ(namespacePrefix(reader), prefix) << xml;
    }
    // After the call the reader must still sit on the root's open event, so a caller can go on to
    // the root's attributes and children without reading the document again.
    XmlReader reader(decl + "<x:workbook xmlns:x=\"urn:x\"/>", {});
    namespacePrefix(reader);
    EXPECT_EQ(reader.kind(), XmlEventKind::ElementOpen); // stays on the root
}

// The stem starts after the last slash or backslash. A dot is cut with what follows only when text
// follows it and it is not the first character: ".rels" and "name." stay whole, "a..b" loses only
// ".b", and "a.." is kept as is.
TEST(FileStem, LastComponentWithoutExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/xl/workbook.xml", "workbook"},
        {"/xl/worksheets/sheet12.xml", "sheet12"},
        {"\\xl\\styles.xml", "styles"},
        {"/xl/theme/theme1.b.xml", "theme1.b"},
        {"/_rels/.rels", ".rels"},
        {"/xl/name.", "name."},
        {"/xl/a..b", "a."},
        {"/xl/a..", "a.."},
        {"plain", "plain"},
        {"/xl/", ""},
    };
    for (const auto& [part, stem] : cases)
        EXPECT_EQ(fileStem(part), stem) << part;
}

// Each override maps its part's file stem to its part name. A "workbook" entry is present in every
// case: without an override it is "xl/workbook.xml" with no leading slash.
TEST(ReadPartTable, MapsFileStemsToPartNames) {
    struct Case {
        std::string name;
        std::string xml;
        Pairs expected;
    };
    // In "later stem replaces" two parts share the stem sheet1 and the later override wins. In
    // "prefixed root" the root's p: prefix is also expected on Override. An Override with a bare
    // PartName stores an empty stem mapped to an empty name, while one with no attribute name adds
    // nothing.
    const std::vector<Case> cases = {
        {"usual parts",
         typesOpen + "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
             override("/xl/workbook.xml") + override("/xl/worksheets/sheet1.xml") +
             override("/xl/styles.xml") + override("/xl/sharedStrings.xml") + "</Types>",
         {{"sharedStrings", "/xl/sharedStrings.xml"},
          {"sheet1", "/xl/worksheets/sheet1.xml"},
          {"styles", "/xl/styles.xml"},
          {"workbook", "/xl/workbook.xml"}}},
        {"no workbook override",
         typesOpen + override("/xl/styles.xml") + "</Types>",
         {{"styles", "/xl/styles.xml"}, {"workbook", "xl/workbook.xml"}}},
        {"empty manifest", "", {{"workbook", "xl/workbook.xml"}}},
        {"later stem replaces",
         typesOpen + override("/xl/worksheets/sheet1.xml") +
             override("/xl/chartsheets/sheet1.xml") + override("/xl/workbook.xml") + "</Types>",
         {{"sheet1", "/xl/chartsheets/sheet1.xml"}, {"workbook", "/xl/workbook.xml"}}},
        {"attribute order and content type ignored",
         typesOpen + "<Override ContentType=\"x\" PartName=\"/xl/book.xml\"></Override>"
                     "<Override ContentType=\"/xl/other.xml\"/></Types>",
         {{"book", "/xl/book.xml"}, {"workbook", "xl/workbook.xml"}}},
        {"prefixed root",
         decl + "<p:Types xmlns:p=\"urn:ct\"><p:Override PartName=\"/xl/workbook2.xml\"/>"
                "<p:Override PartName=\"/xl/workbook.xml\"/></p:Types>",
         {{"workbook", "/xl/workbook.xml"}, {"workbook2", "/xl/workbook2.xml"}}},
        {"malformed parts passed over",
         typesOpen + "<Override PartName/>" + override("/xl/workbook.xml") + "<Override =\"x\"/>" +
             "</Types>",
         // An attribute without a value arrives empty, like any other.
         {{"", ""}, {"workbook", "/xl/workbook.xml"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(pairs(partTableOf(c.xml))), c.expected) << c.name;
}

TEST(ReadPartTable, EveryTruncationKeepsWhatWasStored) {
    const std::string xml = typesOpen + override("/xl/workbook.xml") +
                            override("/xl/worksheets/sheet1.xml") + "</Types>";
    // The length at which the first override has been read in full; from there on the workbook
    // entry must be that override's value, while shorter prefixes only guarantee the default.
    const size_t afterWorkbook = typesOpen.size() + override("/xl/workbook.xml").size();
    // n runs up to and including the full length, so the empty input and the complete document are
    // both covered. No prefix may throw, and every prefix must still carry a workbook entry.
    for (size_t n = 0; n <= xml.size(); ++n) {
        PartTable table = partTableOf(xml.substr(0, n));
        ASSERT_TRUE(table.contains("workbook")) << n;
        if (n >= afterWorkbook) {
            EXPECT_EQ(table.at("workbook"), "/xl/workbook.xml") << n;
        }
    }
}

TEST(ReadPartTable, MissingFileIsAnIOError) {
    // The scratch folder never receives a manifest, so the path overload has to fail on opening
    // the file.
    std::string path = base::joinPath(scratchFolder("manifest_missing"), "[Content_Types].xml");
    try {
        readPartTable(path);
        FAIL();
    } catch (const errors::IOError& e) {
        // The report names the path and ends with the error class in brackets; later package tests
        // match this same format.
        EXPECT_EQ(e.report(), "Unable to read file: " + path + " [IOError]");
    }
    // The file overload of readWorkbookIndex raises the same IOError for a missing file.
    EXPECT_THROW(readWorkbookIndex(path), errors::IOError);
}

// sheets is compared in iteration order because that order is part of the contract; relIds is
// sorted because only its content is checked.
TEST(ReadWorkbookIndex, ReadsTheSheetList) {
    struct Case {
        std::string name;
        std::string body; // between the workbook's start and end tags
        Pairs sheets;     // in iteration order
        Pairs relIds;     // sorted
    };
    // "sheetId before name" shows that attributes pair within their element whatever their order.
    // A sheet without r:id is still listed, with an empty relId. Only the first sheets element is
    // read. A sheet tag without attributes ends the sheet list at once, so the named sheet after
    // it is never listed. In "names as attribute values arrive", the entity is replaced and the
    // blank runs collapse, exactly as the expected keys show.
    const std::vector<Case> cases = {
        // Home slots 9, 52 and 19 of 64.
        {"listing order",
         sheetsOf({"Sheet1", "Sheet2", "Sheet3"}),
         {{"Sheet1", "1"}, {"Sheet3", "3"}, {"Sheet2", "2"}},
         {{"Sheet1", "rId1"}, {"Sheet2", "rId2"}, {"Sheet3", "rId3"}}},
        // Home slots 40, 40 and 43: Summary takes slot 41.
        {"probe sequences meet",
         sheetsOf({"Data", "Summary", "Notes"}),
         {{"Data", "1"}, {"Summary", "2"}, {"Notes", "3"}},
         {{"Data", "rId1"}, {"Notes", "rId3"}, {"Summary", "rId2"}}},
        {"sheetId before name pairs within the element",
         "<sheets><sheet sheetId=\"7\" name=\"First\" r:id=\"rId3\"/>"
         "<sheet r:id=\"rId1\" sheetId=\"2\" name=\"Second\"/></sheets>",
         {{"Second", "2"}, {"First", "7"}},
         {{"First", "rId3"}, {"Second", "rId1"}}},
        {"sheets with attributes",
         "<sheets count=\"1\">" + sheet("Only", "4") + "</sheets>",
         {{"Only", "4"}},
         {{"Only", "rId4"}}},
        {"empty sheets element", "<sheets/>", {}, {}},
        {"no sheets element", "<bookViews/>", {}, {}},
        {"hidden and very hidden sheets",
         "<sheets><sheet name=\"Data\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
         "<sheet name=\"Notes\" sheetId=\"2\" state=\"veryHidden\"/></sheets>",
         {{"Data", "1"}, {"Notes", "2"}},
         {{"Data", "rId1"}, {"Notes", ""}}},
        {"names as attribute values arrive",
         "<sheets><sheet name=\"A&amp;B\" sheetId=\"1\"/>"
         "<sheet name=\"  Two   words  \" sheetId=\"2\"/></sheets>",
         {{" Two words", "2"}, {"A&B", "1"}},
         {{" Two words", ""}, {"A&B", ""}}},
        {"sheet without sheetId is not listed",
         "<sheets><sheet name=\"NoId\"/>" + sheet("Data", "1") + "</sheets>",
         {{"Data", "1"}},
         {{"Data", "rId1"}}},
        {"sheet with content",
         "<sheets><sheet name=\"Data\" sheetId=\"1\"><extLst/></sheet>" + sheet("Notes", "2") +
             "</sheets>",
         {{"Data", "1"}, {"Notes", "2"}},
         {{"Data", ""}, {"Notes", "rId2"}}},
        {"reading ends after the sheet list",
         sheetsOf({"Data"}) + "<sheets>" + sheet("Late", "9") + "</sheets>",
         {{"Data", "1"}},
         {{"Data", "rId1"}}},
        {"a sheet list of plain tags ends at once",
         "<sheets><sheet/>" + sheet("Data", "1") + "</sheets>",
         {},
         {}},
    };
    // Each body sits inside the default-namespace workbook root, and no case has a workbookPr, so
    // date1904 must stay false in all of them.
    for (const Case& c : cases) {
        WorkbookIndex index = indexOf(workbookOpen + c.body + "</workbook>");
        EXPECT_EQ(pairs(index.sheets), c.sheets) << c.name;
        EXPECT_EQ(sorted(pairs(index.relIds)), c.relIds) << c.name;
        EXPECT_FALSE(index.date1904) << c.name;
    }
}

// Each sheet becomes a file named after it, and the sheet map kept only the last sheet of a
// name: the first one's data was dropped without a word.
TEST(ReadWorkbookIndex, TwoSheetsThatWouldNameOneFileAreRefused) {
#ifdef _WIN32
    // Windows file names ignore letter case, so names that differ only in case collide there and
    // are distinct elsewhere; the expected errors depend on this.
    const bool caseMatters = false;
#else
    const bool caseMatters = true;
#endif
    struct Case {
        std::string name;
        std::string sheets; // the sheets element
        std::string error;  // the message; empty when the sheets are fine
    };
    // The NUL case shows that the message prints the name through displaySheetName's escapes. A
    // sheet without sheetId is never listed, so it cannot collide with a later sheet of the same
    // name.
    const std::vector<Case> cases = {
        {"same bytes", sheetsOf({"Data", "Notes", "Data"}), "duplicate sheet name: Data"},
        {"same after entities", sheetsOf({"A&amp;B", "A&#38;B"}), "duplicate sheet name: A&B"},
        {"same after blanks are normalised", sheetsOf({"Data", "Data  "}),
         "duplicate sheet name: Data"},
        {"a NUL shows", sheetsOf({"a&#0;", "a&#0;"}), "duplicate sheet name: a\\x00"},
        {"letter case only", sheetsOf({"Data", "DATA"}),
         caseMatters ? "" : "duplicate sheet name: DATA"},
        {"letter case outside ASCII", sheetsOf({"\xC3\xBC", "\xC3\x9C"}),
         caseMatters ? "" : "duplicate sheet name: \xC3\x9C"},
        {"a sheet without sheetId names no file",
         "<sheets><sheet name=\"Data\"/>" + sheet("Data", "1") + "</sheets>", ""},
        {"different names", sheetsOf({"Data", "Data2", "Data 3"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = workbookOpen + c.sheets + "</workbook>";
        // An empty error means the sheets must load. Otherwise the load must throw IOError with
        // exactly that message, and a load that returns counts as a failure.
        if (c.error.empty()) {
            EXPECT_NO_THROW(indexOf(xml));
            continue;
        }
        try {
            indexOf(xml);
            ADD_FAILURE() << "no error";
        } catch (const errors::IOError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// Bytes below 0x20 and 0x7F become \x with two uppercase hex digits. Backslash, slash and bytes of
// 0x80 and above pass through unchanged, so a multibyte UTF-8 name displays as given.
TEST(DisplaySheetName, ControlCharactersShowAsHexEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("a\0b", 3), "a\\x00b"},
        {std::string("\0", 1), "\\x00"},
        {"tab\there\n", "tab\\x09here\\x0A"},
        {"del\x7F", "del\\x7F"},
        {"a\\b/c", "a\\b/c"},
        {"\xC3\x9C"
         "bersicht",
         "\xC3\x9C"
         "bersicht"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(displaySheetName(name), shown);
}

// tabs keeps the order the workbook lists its sheets in, unlike sheets, which follows slot order.
// State matching is case-sensitive: "Hidden" and a missing state both give Visible.
TEST(ReadWorkbookIndex, TabsInTheWorkbooksOrderWithTheirState) {
    using S = SheetState;
    struct Case {
        std::string name;
        std::string body;
        std::vector<SheetTab> tabs;
    };
    const std::vector<Case> cases = {
        {"tab order, not the map's",
         sheetsOf({"Sheet1", "Sheet2", "Sheet3"}),
         {{"Sheet1"}, {"Sheet2"}, {"Sheet3"}}},
        {"states",
         "<sheets><sheet name=\"A\" sheetId=\"1\" state=\"hidden\"/>"
         "<sheet state=\"veryHidden\" name=\"B\" sheetId=\"2\"/>"
         "<sheet name=\"C\" sheetId=\"3\" state=\"visible\"/>"
         "<sheet name=\"D\" sheetId=\"4\" state=\"Hidden\"/></sheets>",
         {{"A", S::Hidden}, {"B", S::VeryHidden}, {"C", S::Visible}, {"D", S::Visible}}},
        {"a sheet without sheetId is not listed",
         "<sheets><sheet name=\"NoId\" state=\"hidden\"/>" + sheet("Data", "1") + "</sheets>",
         {{"Data"}}},
        {"no sheets", "<sheets/>", {}},
    };
    for (const Case& c : cases) {
        WorkbookIndex index = indexOf(workbookOpen + c.body + "</workbook>");
        EXPECT_EQ(index.tabs, c.tabs) << c.name;
        // tabs and sheets drop the same sheets (those without sheetId), so their sizes agree in
        // every case.
        EXPECT_EQ(index.tabs.size(), index.sheets.size()) << c.name;
    }
}

// The root's x: prefix is expected on workbookPr, sheets and sheet, while r:id is still found
// under its own r prefix.
TEST(ReadWorkbookIndex, PrefixedRoot) {
    WorkbookIndex index =
        indexOf(decl + "<x:workbook xmlns:x=\"urn:main\" xmlns:r=\"urn:r\">"
                       "<x:workbookPr date1904=\"1\"/><x:sheets><x:sheet name=\"Q1\" "
                       "sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>");
    EXPECT_EQ(pairs(index.sheets), (Pairs{{"Q1", "1"}}));
    EXPECT_EQ(pairs(index.relIds), (Pairs{{"Q1", "rId1"}}));
    EXPECT_TRUE(index.date1904);
}

// The accepted spellings are the ones listed here, with case not mattering. A prefixed x:date1904
// still counts, and a workbookPr without the attribute leaves the flag false.
TEST(ReadWorkbookIndex, Date1904TruthValues) {
    struct Case {
        std::string attribute;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"date1904=\"1\"", true},
        {"date1904=\"true\"", true},
        {"date1904=\"True\"", true},
        {"date1904=\"ON\"", true},
        {"date1904=\"y_e_s\"", true},
        {"date1904=\"0\"", false},
        {"date1904=\"false\"", false},
        {"x:date1904=\"1\"", true},
        {"codeName=\"ThisWorkbook\"", false},
    };
    for (const Case& c : cases) {
        WorkbookIndex index = indexOf(workbookOpen + "<workbookPr " + c.attribute + "/>" +
                                      sheetsOf({"A"}) + "</workbook>");
        EXPECT_EQ(index.date1904, c.expected) << c.attribute;
        EXPECT_EQ(index.sheets.size(), 1u);
    }
    // A value outside the accepted spellings makes the index read throw ValueError; it does not
    // fall back to false.
    try {
        indexOf(workbookOpen + "<workbookPr date1904=\"t\"/></workbook>");
        FAIL();
    } catch (const errors::ValueError& e) {
        EXPECT_EQ(e.message(), "cannot interpret as a bool: t");
    }
    // After the sheet list nothing is read, not even a value that is no truth value.
    WorkbookIndex late =
        indexOf(workbookOpen + sheetsOf({"A"}) + "<workbookPr date1904=\"t\"/></workbook>");
    EXPECT_FALSE(late.date1904);
    // A later workbookPr decides.
    EXPECT_FALSE(indexOf(workbookOpen + "<workbookPr date1904=\"1\"/><workbookPr/>"
                                        "<workbookPr codeName=\"x\"/></workbook>")
                     .date1904);
}

// The document has elements both before and after the sheet list. Cutting it at any byte must not
// throw and must never list more than its two sheets; only the complete text guarantees both.
TEST(ReadWorkbookIndex, EveryTruncationEndsWithWhatWasStored) {
    const std::string xml =
        workbookOpen + "<bookViews><workbookView/></bookViews>" + sheetsOf({"Data", "Notes"}) +
        "<definedNames><definedName name=\"x\">Data!$A$1</definedName></definedNames></workbook>";
    for (size_t n = 0; n <= xml.size(); ++n) {
        WorkbookIndex index;
        ASSERT_NO_THROW(index = indexOf(xml.substr(0, n))) << n;
        EXPECT_LE(index.sheets.size(), 2u);
    }
    EXPECT_EQ(indexOf(xml).sheets.size(), 2u);
}

TEST(SheetListing, GrowsLikeTheSlotTable) {
    // 64 slots hold 43 entries; the 44th doubles the table.
    TextMap<std::string> map;
    // 43 entries are the most 64 slots hold before the table grows, as the next two checks show.
    for (int i = 0; i < 43; ++i)
        map.set("Sheet" + std::to_string(i + 1), "");
    EXPECT_EQ(map.slotCount(), 64u);
    map.set("Sheet44", "");
    EXPECT_EQ(map.slotCount(), 128u);

    // Sheet1 to Sheet60 in tab order are listed in the order of their slots after the table
    // has doubled to 128: each at its hash's home slot or the next free one after it.
    Names names;
    for (int i = 1; i <= 60; ++i)
        names.push_back("Sheet" + std::to_string(i));
    const Names expected = {
        "Sheet52", "Sheet45", "Sheet58", "Sheet42", "Sheet32", "Sheet15", "Sheet21", "Sheet37",
        "Sheet26", "Sheet29", "Sheet50", "Sheet6",  "Sheet22", "Sheet3",  "Sheet56", "Sheet4",
        "Sheet25", "Sheet43", "Sheet30", "Sheet13", "Sheet12", "Sheet28", "Sheet11", "Sheet36",
        "Sheet40", "Sheet41", "Sheet5",  "Sheet9",  "Sheet44", "Sheet55", "Sheet10", "Sheet35",
        "Sheet1",  "Sheet46", "Sheet54", "Sheet8",  "Sheet20", "Sheet39", "Sheet16", "Sheet33",
        "Sheet57", "Sheet23", "Sheet27", "Sheet34", "Sheet60", "Sheet18", "Sheet38", "Sheet59",
        "Sheet51", "Sheet19", "Sheet31", "Sheet49", "Sheet47", "Sheet2",  "Sheet17", "Sheet48",
        "Sheet14", "Sheet24", "Sheet53", "Sheet7",
    };

    // The expected order holds only for a 128-slot table, so the index's own map is checked to
    // have grown to that size as well.
    WorkbookIndex index = indexOf(workbookOpen + sheetsOf(names) + "</workbook>");
    Names listed;
    for (const auto& e : index.sheets)
        listed.push_back(e.key);
    EXPECT_EQ(index.sheets.slotCount(), 128u);
    EXPECT_EQ(listed, expected);
}

// Attribute order does not matter, an element without Id is skipped, and p:Relationship is read
// even though the root has no prefix. Targets come back exactly as written, not resolved.
TEST(Relationships, ReadsIdsAndTargets) {
    XmlReader reader(decl +
                         "<Relationships xmlns=\"urn:rels\">"
                         "<Relationship Id=\"rId2\" Type=\"t\" Target=\"worksheets/sheet2.xml\"/>"
                         "<Relationship Target=\"styles.xml\" Id=\"rId3\"></Relationship>"
                         "<Relationship Type=\"no id\" Target=\"theme/theme1.xml\"/>"
                         "<p:Relationship Id=\"rId1\" Target=\"/xl/worksheets/sheet1.xml\"/>"
                         "</Relationships>",
                     {});
    EXPECT_EQ(sorted(pairs(readRelationships(reader))),
              (Pairs{{"rId1", "/xl/worksheets/sheet1.xml"},
                     {"rId2", "worksheets/sheet2.xml"},
                     {"rId3", "styles.xml"}}));
}

TEST(Relationships, MissingPartIsAnEmptyMap) {
    std::string dir = scratchFolder("manifest_rels");
    // A missing relationships file gives an empty map rather than an error, unlike the manifest
    // and workbook part above.
    EXPECT_TRUE(readRelationships(base::joinPath(dir, "workbook.xml.rels")).empty());
    std::string path = base::joinPath(dir, "present.rels");
    writeFile(path, "<Relationships><Relationship Id=\"a\" Target=\"b\"/></Relationships>");
    EXPECT_EQ(pairs(readRelationships(path)), (Pairs{{"a", "b"}}));
}

TEST(Relationships, PartAndTargetNames) {
    // relationshipsPartFor puts _rels before the file name and appends .rels, keeping a leading
    // slash when there is one and adding none when there isn't.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"/xl/workbook.xml", "/xl/_rels/workbook.xml.rels"},
        {"xl/workbook.xml", "xl/_rels/workbook.xml.rels"},
        {"/book.xml", "/_rels/book.xml.rels"},
        {"book.xml", "_rels/book.xml.rels"},
    };
    for (const auto& [part, rels] : parts)
        EXPECT_EQ(relationshipsPartFor(part), rels) << part;

    struct Case {
        std::string part, target, expected;
    };
    // A relative target joins the folder of its source part, and every result starts with a slash.
    // An absolute target is kept as is, "." segments drop out, each ".." removes one folder and
    // stops at the root, and backslashes become slashes.
    const std::vector<Case> targets = {
        {"/xl/workbook.xml", "worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml"},
        {"/xl/workbook.xml", "/xl/worksheets/sheet9.xml", "/xl/worksheets/sheet9.xml"},
        {"/xl/workbook.xml", "./worksheets/./sheet2.xml", "/xl/worksheets/sheet2.xml"},
        {"/xl/workbook.xml", "../customXml/item1.xml", "/customXml/item1.xml"},
        {"/xl/workbook.xml", "../../../../etc/passwd", "/etc/passwd"},
        {"/xl/workbook.xml", "worksheets\\sheet3.xml", "/xl/worksheets/sheet3.xml"},
        {"/workbook.xml", "sheet.xml", "/sheet.xml"},
    };
    for (const Case& c : targets)
        EXPECT_EQ(resolveTarget(c.part, c.target), c.expected) << c.part << " " << c.target;
}

// --- readSheetNames on whole packages -------------------------------------------------------

std::string workbookPath(const std::string& test) {
    // Each test passes its own name, so its packages go to a scratch folder of their own.
    return base::joinPath(scratchFolder(test), "book.xlsx");
}

TEST(ReadSheetNames, ListsInMapOrderAndRemovesTheDirectory) {
    struct Case {
        std::string name;
        PackageEntries entries;
        Names expected;
    };
    const std::string ws = "<worksheet><sheetData/></worksheet>";
    PackageEntries withAttributes = {
        {"[Content_Types].xml", typesOpen + override("/xl/workbook.xml") + "</Types>"},
        {"xl/workbook.xml", workbookOpen + "<sheets count=\"2\">" + sheet("B", "1") +
                                sheet("A", "2") + "</sheets></workbook>"}};
    PackageEntries defaultWorkbook = {
        {"[Content_Types].xml", typesOpen + "</Types>"},
        {"xl/workbook.xml", workbookOpen + sheetsOf({"Only"}) + "</workbook>"}};
    PackageEntries noSheets = {{"[Content_Types].xml", typesOpen + "</Types>"},
                               {"xl/workbook.xml", workbookOpen + "</workbook>"}};
    const std::vector<Case> cases = {
        {"three sheets",
         minimalWorkbook({{"Sheet1", ws}, {"Sheet2", ws}, {"Sheet3", ws}}),
         {"Sheet1", "Sheet3", "Sheet2"}},
        {"probe sequences meet",
         minimalWorkbook({{"Data", ws}, {"Summary", ws}, {"Notes", ws}}),
         {"Data", "Summary", "Notes"}},
        {"sheets with attributes", withAttributes, {"B", "A"}},
        {"default workbook part", defaultWorkbook, {"Only"}},
        {"no sheets", noSheets, {}},
    };
    for (const Case& c : cases) {
        // Every case reuses one path, so writePackage replaces the previous package before each
        // load.
        std::string path = workbookPath("names_ok");
        writePackage(path, c.entries);
        Names names = readSheetNames(path);
        // Only the minimalWorkbook cases pin the sheets map's slot order; the hand-built packages
        // are compared as sorted lists.
        if (c.name == "three sheets" || c.name == "probe sequences meet") {
            EXPECT_EQ(names, c.expected) << c.name;
        } else {
            std::sort(names.begin(), names.end());
            Names expected = c.expected;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected) << c.name;
        }
        // After a successful load no extraction folder may remain.
        EXPECT_TRUE(testing::loadFoldersLeft().empty()) << c.name;
    }
}

TEST(ReadSheetNames, ErrorsArriveAfterTheDirectoryIsRemoved) {
    struct Case {
        std::string name;
        PackageEntries entries;
        // maskLoadFolders replaces the real extraction directory in a report with this pattern, so
        // the expected text does not depend on the temporary name.
        std::string report; // the load's directory named as loadFolderPattern() names it
    };
    const std::vector<Case> cases = {
        {"workbook part missing",
         {{"[Content_Types].xml", typesOpen + override("/xl/workbook.xml") + "</Types>"}},
         "Unable to read file: " + partPath(testing::loadFolderPattern(), "/xl/workbook.xml") +
             " [IOError]"},
        {"manifest missing",
         {{"xl/workbook.xml", workbookOpen + "</workbook>"}},
         "Unable to read file: " + partPath(testing::loadFolderPattern(), "[Content_Types].xml") +
             " [IOError]"},
        {"date1904 not a truth value",
         {{"[Content_Types].xml", typesOpen + "</Types>"},
          {"xl/workbook.xml", workbookOpen + "<workbookPr date1904=\"t\"/></workbook>"}},
         "cannot interpret as a bool: t [ValueError]"},
    };
    for (const Case& c : cases) {
        std::string path = workbookPath("names_error");
        writePackage(path, c.entries);
        try {
            readSheetNames(path);
            ADD_FAILURE() << c.name;
        } catch (const errors::Error& e) {
            EXPECT_EQ(testing::maskLoadFolders(e.report()), c.report) << c.name;
        }
        // Cleanup must happen before the error reaches the caller, so no folder is left even on
        // failure.
        EXPECT_TRUE(testing::loadFoldersLeft().empty()) << c.name;
    }
}

TEST(ReadSheetNames, FilesThatAreNoWorkbooks) {
    // A directory, a non-zip text file and an empty file each fail at a different stage, and each
    // stage has its own error class in the report.
    std::string dir = scratchFolder("names_not_workbooks");
    std::string text = base::joinPath(dir, "text.xlsx");
    writeFile(text, "not a zip\n");
    std::string empty = base::joinPath(dir, "empty.xlsx");
    writeFile(empty, "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir, "No such xlsx file: " + dir + " [NotExistsXlsxFileError]"},
        {text, "[ZIP] Can't open xlsx file: " + text + " [InvalidXlsxFileError]"},
        {empty, "Unable to read file: " +
                    partPath(testing::loadFolderPattern(), "[Content_Types].xml") + " [IOError]"},
    };
    for (const auto& [path, report] : cases) {
        try {
            readSheetNames(path);
            ADD_FAILURE() << path;
        } catch (const errors::Error& e) {
            EXPECT_EQ(testing::maskLoadFolders(e.report()), report);
        }
        // Even loads that fail before anything is extracted must leave no load folder behind.
        EXPECT_TRUE(testing::loadFoldersLeft().empty()) << path;
    }
}

} // namespace
} // namespace ledgerine::xlsx
