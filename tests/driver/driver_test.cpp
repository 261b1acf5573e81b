/*
 * Runs the driver end to end: each test builds workbooks with the package builder under a scratch
 * folder of its own, issues a folder, file or drop request, and compares the whole output tree,
 * the status texts and the progress events the fixture captured. DriverTest writes a settings
 * file, points the driver at it and installs the status and progress sinks in SetUp, then resets
 * all of them in TearDown. The tests cover output naming with the zz_ prefix and the workbook
 * stem, walk order and overwriting, sheet selection, settings and overrides, warnings, errors with
 * their place, unsafe names, root folders and stem derivation.
 */
#include "base/error_place.h"
#include "base/paths.h"
#include "driver/driver.h"
#include "driver/settings.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/package_builder.h"
#include "xlsx/loading.h"
#include "xlsx/manifest.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace ledgerine::driver {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Tree = std::map<std::string, std::string>; // relative path ("/" separated) -> bytes

// Loads unpack into the temporary folder; each test executable gets its own.
class PrivateTemp : public ::testing::Environment {
public:
    // A global environment runs this once, before any test, so every load in this executable
    // unpacks below one known folder; the later loadFoldersLeft checks rely on that.
    void SetUp() override {
        std::string temp = testing::scratchFolder("driver_driver_temp");
        ::ledgerine::testing::setTempFolder(temp);
    }
};
// gtest takes ownership of the environment; keeping the pointer in a namespace-scope constant
// makes the registration happen during static initialisation.
[[maybe_unused]] ::testing::Environment* const privateTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

std::string cellRef(size_t row, size_t column) {
    // Columns are numbered in bijective base 26, built from the last letter backwards. Column 27
    // gives n = 28: (27 % 26) is 'B', then n = 27 / 26 = 1 gives 'A', so the reference is "AB"
    // followed by the row plus one.
    std::string letters;
    for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

// A worksheet part of inline strings; "" leaves the cell out.
std::string sheetXml(const Rows& rows) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    // Rows are numbered from 1, and an empty row still emits an empty <row>. Skipped cells leave
    // their column index in use, so later cells keep their positions. Texts go in unescaped, which
    // lets tests pass XML character references such as "&#0;" through to the reader.
    for (size_t r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            xml += "<c r=\"" + cellRef(r, c) + "\" t=\"inlineStr\"><is><t>" + rows[r][c] +
                   "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

void writeWorkbook(const std::string& path,
                   const std::vector<std::pair<std::string, Rows>>& sheets) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (const auto& [name, rows] : sheets)
        parts.emplace_back(name, sheetXml(rows));
    // Parent folders are made first, so nested paths such as reports/2019/deep can be written in
    // one call.
    platform::createFolders(base::parentPath(path));
    testing::writePackage(path, testing::minimalWorkbook(parts));
}

// Paths as UTF-8 text both ways: the narrow forms of std::filesystem are the ANSI code page on
// Windows, which would mangle names outside ASCII.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::u8string& text) {
    return std::string(text.begin(), text.end());
}

// Every file below root with its bytes; folders listed as "name/" with no bytes.
Tree tree(const std::string& root) {
    // A missing root gives an empty map, so a test can check that an output folder is absent or
    // empty with the same comparison.
    Tree out;
    if (!platform::folderExists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fsPath(root))) {
        // generic_u8string always uses "/" between parts, so the expected Trees compare equally on
        // every platform.
        std::string rel =
            utf8Of(std::filesystem::relative(e.path(), fsPath(root)).generic_u8string());
        if (e.is_directory())
            out[rel + "/"] = "";
        else
            out[rel] = testing::readFile(utf8Of(e.path().u8string()));
    }
    return out;
}

// Captures what the driver reports, and points the settings at a folder of the test's own.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a root named after its suite and test, so tests never see each other's
        // files.
        root = testing::scratchFolder(std::string("driver_") + info->test_suite_name() + "_" +
                                      info->name());
        settings = base::joinPath(root, "settings");
        platform::createFolders(settings);
        // The settings file is written before the driver is pointed at the folder, so the first
        // conversion already finds a comma separator.
        setSettings("separator=\",\"");
        setSettingsFolder(settings);
        setStatusSink([this](const std::string& text) { statuses.push_back(text); });
        setProgressSink([this](const ProgressEvent& e) {
            if (e.kind == ProgressEvent::Kind::Workbook) loaded.emplace_back(e.workbook);
            if (e.kind == ProgressEvent::Kind::Written) written.emplace_back(e.csvPath);
        });
    }
    void TearDown() override {
        // The sinks capture this, so they must be cleared before the fixture goes away. The
        // settings file is then reset and reloaded, so no test's separator, quoting or BOM carries
        // into the next one.
        setSettingsFolder({});
        setStatusSink({});
        setProgressSink({});
        setSettings("separator=\",\"");
        reloadSettings(settings);
    }

    void setSettings(const std::string& content) {
        testing::writeFile(base::joinPath(settings, settingsFileName), content);
    }
    // A path below the test's folder, written with the platform's separator as the driver does.
    std::string at(std::string relative) const {
        // For example, on Windows "reports/Q1.xlsx" becomes "reports\Q1.xlsx", which then matches
        // the paths the driver reports.
        for (char& c : relative)
            if (c == '/') c = platform::pathSeparator();
        return base::joinPath(root, relative);
    }
    void put(const std::string& relative, const std::string& bytes) const {
        platform::createFolders(base::parentPath(at(relative)));
        testing::writeFile(at(relative), bytes);
    }

    // The status texts with their time of day checked and cut off.
    std::vector<std::string> doneTexts() const {
        std::vector<std::string> out;
        // A status is a leading space, the text, " - " and a time of day from 00:00:00 to
        // 23:59:59. When a text does not match, the expectation fails and the text is kept whole,
        // so the later comparison shows it.
        static const std::regex form(R"(^ (.*) - ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)");
        for (const std::string& s : statuses) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(s, m, form)) << s;
            out.push_back(m.size() > 1 ? m[1].str() : s);
        }
        return out;
    }

    std::string root;
    std::string settings;
    std::vector<std::string> statuses;
    std::vector<std::string> loaded;
    std::vector<std::string> written;
};

const Rows summaryTop = {{"top", "1"}};
const Rows summaryNested = {{"nested", "2"}};
// The first row fixes a width of 3, so the empty middle row becomes ",," and the third row gets a
// trailing empty slot; its two cells need quoting under the comma separator.
const Rows dataTop = {{"a", "", "c"}, {}, {"x,y", "say \"hi\""}};

TEST_F(DriverTest, FolderRequestFlattensTreeTopLevelFirstLaterOverwrites) {
    writeWorkbook(at("reports/Q1.xlsx"), {{"Summary", summaryTop}, {"Data", dataTop}});
    writeWorkbook(at("reports/2019/Q1.xlsx"), {{"Summary", summaryNested}});
    writeWorkbook(at("reports/2019/deep/Report.XLSX"), {{"S", {{"upper"}}}});
    writeWorkbook(at("reports/Report.Xlsx"), {{"S", {{"mixed"}}}});
    writeWorkbook(at("reports/Report.xlsm"), {{"S", {{"macro"}}}});
    writeWorkbook(at("reports/.xlsx"), {{"S", {{"bare"}}}});
    put("reports/empty.xlsx", "");
    put("reports/notes.csv", "not,input\n");

    // Only four workbooks are loaded: Q1.xlsx and .xlsx at the top, then 2019/Q1.xlsx and
    // deep/Report.XLSX. Report.Xlsx, Report.xlsm, the empty file and the CSV are passed over. The
    // nested Q1 writes Q1/Summary.csv again ("nested,2") but leaves Q1/Data.csv alone. The five
    // written files are 2 + 1 + 1 + 1.
    runFolderRequest(at("reports"));

    EXPECT_EQ(tree(at("zz_reports")),
              (Tree{
                  {"Q1/", ""},
                  {"Q1/Summary.csv", "nested,2\n"},
                  {"Q1/Data.csv", "a,,c\n,,\n\"x,y\",\"say \"\"hi\"\"\",\n"},
                  {"Report/", ""},
                  {"Report/S.csv", "upper\n"},
                  {"xlsx/", ""},
                  {"xlsx/S.csv", "bare\n"},
              }));
    EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("zz_reports")});
    // The folder's own workbooks come before any in a sub-folder.
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0].find(at("reports/2019")), std::string::npos);
    EXPECT_EQ(loaded[1].find(at("reports/2019")), std::string::npos);
    EXPECT_EQ(loaded[2], at("reports/2019/Q1.xlsx"));
    EXPECT_EQ(loaded[3], at("reports/2019/deep/Report.XLSX"));
    EXPECT_EQ(written.size(), 5u);
}

TEST_F(DriverTest, NamesOutsideAsciiGiveTheSameUtf8Names) {
    const std::string folder = "\xC3\x9C"
                               "bersicht \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF "
                               "\xF0\x9F\x93\x8A";       // Übersicht データ 📊
    const std::string stem = "Quartal \xC3\xA4\xC3\xB6"; // Quartal äö
    const std::string sheets[] = {"\xC3\x9C"
                                  "bersicht",
                                  "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", "\xF0\x9F\x93\x8A Chart"};
    writeWorkbook(at(folder + "/" + stem + ".xlsx"),
                  {{sheets[0], {{"\xC3\xBC"}}}, {sheets[1], {{"b"}}}, {sheets[2], {{"c"}}}});

    // A folder request puts zz_ plus the folder's name beside the folder; the file request below
    // puts zz_ plus the stem beside the workbook. Both must keep the UTF-8 bytes of every name.
    runFolderRequest(at(folder));
    EXPECT_EQ(tree(at("zz_" + folder)), (Tree{{stem + "/", ""},
                                              {stem + "/" + sheets[0] + ".csv", "\xC3\xBC\n"},
                                              {stem + "/" + sheets[1] + ".csv", "b\n"},
                                              {stem + "/" + sheets[2] + ".csv", "c\n"}}));
    runFileRequest(at(folder + "/" + stem + ".xlsx"));
    EXPECT_EQ(tree(at(folder + "/zz_" + stem)).size(), 3u);
    EXPECT_EQ(testing::readFile(at(folder + "/zz_" + stem + "/" + sheets[2] + ".csv")), "c\n");
    EXPECT_EQ(doneTexts(), (std::vector<std::string>{"Done! - " + at("zz_" + folder),
                                                     "Done! - " + at(folder + "/zz_" + stem)}));
}

TEST_F(DriverTest, ConvertingTwiceOverwritesAndCsvFilesAreNeverInput) {
    writeWorkbook(at("work/reports/Q1.xlsx"), {{"Summary", {{"first", "run", "long"}}}});
    runFolderRequest(at("work/reports"));
    writeWorkbook(at("work/reports/Q1.xlsx"), {{"Summary", {{"second"}}}});
    // The second run writes a shorter Summary.csv, and the expected content shows that no tail of
    // "first,run,long" survives.
    runFolderRequest(at("work/reports"));
    EXPECT_EQ(tree(at("work/zz_reports")), (Tree{{"Q1/", ""}, {"Q1/Summary.csv", "second\n"}}));

    // The parent now holds reports/ and zz_reports/ with its CSV files: only the workbook counts.
    runFolderRequest(at("work"));
    EXPECT_EQ(tree(at("zz_work")), (Tree{{"Q1/", ""}, {"Q1/Summary.csv", "second\n"}}));
}

TEST_F(DriverTest, FolderWithoutWorkbooksGetsEmptyOutputFolderAndStatus) {
    put("plain/readme.txt", "hello");
    platform::createFolders(at("plain/sub"));
    // The trailing separator must still give zz_plain beside the folder rather than inside it; the
    // sub-folder without workbooks gets no output folder.
    runFolderRequest(at("plain") + "/");
    EXPECT_TRUE(platform::folderExists(at("zz_plain")));
    EXPECT_TRUE(tree(at("zz_plain")).empty());
    EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("zz_plain")});
}

TEST_F(DriverTest, EmptyFolderPathDoesNothing) {
    // An empty path produces no status at all.
    runFolderRequest("");
    EXPECT_TRUE(statuses.empty());
}

TEST_F(DriverTest, LinkedFolderAndLinkedFileAreNotConverted) {
    writeWorkbook(at("elsewhere/Linked.xlsx"), {{"S", {{"x"}}}});
    platform::createFolders(at("input"));
    std::error_code error;
    // The test is skipped when the system refuses to create links; neither the linked folder nor
    // the linked file may be loaded.
    std::filesystem::create_directory_symlink(at("elsewhere"), at("input/link"), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    std::filesystem::create_symlink(at("elsewhere/Linked.xlsx"), at("input/File.xlsx"), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    runFolderRequest(at("input"));
    EXPECT_TRUE(tree(at("zz_input")).empty());
    EXPECT_TRUE(loaded.empty());
}

TEST_F(DriverTest, CorruptWorkbookStopsFolderRequestKeepingEarlierFiles) {
    writeWorkbook(at("batch/Good.xlsx"), {{"S", {{"good"}}}});
    put("batch/sub/Bad.xlsx", "this is no archive");
    writeWorkbook(at("batch/sub/deeper/Late.xlsx"), {{"S", {{"late"}}}});
    // The broken workbook is in a sub-folder, so it comes after Good.xlsx; Good's CSV stays,
    // Late.xlsx is never converted and no Done status is sent.
    EXPECT_THROW(runFolderRequest(at("batch")), errors::Error);
    Tree out = tree(at("zz_batch"));
    EXPECT_EQ(out["Good/S.csv"], "good\n");
    EXPECT_EQ(out.count("Late/"), 0u);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(DriverTest, FileRequestForMissingPathRaisesOSError) {
    // The request fails before anything is made, so there is no zz_Q1 folder.
    EXPECT_THROW(runFileRequest(at("nowhere/Q1.xlsx")), errors::OSError);
    EXPECT_FALSE(platform::folderExists(at("nowhere/zz_Q1")));
    EXPECT_TRUE(statuses.empty());
}

TEST_F(DriverTest, FileRequestForNonWorkbookStillReportsDone) {
    put("notes.txt", "text");
    // A file that is not a workbook produces no folder, yet the request still reports done with
    // the derived path.
    runFileRequest(at("notes.txt"));
    EXPECT_FALSE(platform::folderExists(at("zz_notes")));
    EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("zz_notes")});
}

TEST_F(DriverTest, FileRequestWritesSheetsBesideTheWorkbook) {
    writeWorkbook(at("reports/.hidden.xlsx"), {{"Summary", summaryTop}, {"Data", dataTop}});
    // The leading dot is dropped from the stem, so the output folder is zz_hidden.
    runFileRequest(at("reports/.hidden.xlsx"));
    EXPECT_EQ(tree(at("reports/zz_hidden")),
              (Tree{{"Summary.csv", "top,1\n"},
                    {"Data.csv", "a,,c\n,,\n\"x,y\",\"say \"\"hi\"\"\",\n"}}));
    EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("reports/zz_hidden")});
}

TEST_F(DriverTest, WorkbookWithoutSheetsLeavesEmptyFolder) {
    writeWorkbook(at("None.xlsx"), {});
    // A workbook without sheets still gets its output folder, left empty.
    runFileRequest(at("None.xlsx"));
    EXPECT_TRUE(platform::folderExists(at("zz_None")));
    EXPECT_TRUE(tree(at("zz_None")).empty());
}

TEST_F(DriverTest, SettingsAreReadBeforeEveryConversion) {
    writeWorkbook(at("Q1.xlsx"), {{"S", {{"a;b", "c"}}}});
    setSettings("separator=\";\"\nquoting=none\nbom=true");
    // With quoting=none, "a;b" stays unquoted and splits into an extra field, and bom=true adds
    // the mark. The second run reads the file again, gets minimal quoting and no mark.
    runFileRequest(at("Q1.xlsx"));
    EXPECT_EQ(testing::readFile(at("zz_Q1/S.csv")), "\xEF\xBB\xBF"
                                                    "a;b;c\n");
    setSettings("separator=\";\"");
    runFileRequest(at("Q1.xlsx"));
    EXPECT_EQ(testing::readFile(at("zz_Q1/S.csv")), "\"a;b\";c\n");
}

TEST_F(DriverTest, DropHandlesFileAndFolderAndSkipsMissingPath) {
    writeWorkbook(at("drop/One.xlsx"), {{"S", {{"one"}}}});
    writeWorkbook(at("drop/folder/Two.xlsx"), {{"S", {{"two"}}}});
    std::vector<std::string> missing;
    RequestOptions options;
    options.onMissing = [&](const std::string& p) { missing.push_back(p); };
    // Each existing path is converted and gets its own Done status; the missing one is handed to
    // onMissing and the others still run.
    runDroppedPaths({at("drop/One.xlsx"), at("drop/folder"), at("drop/gone.xlsx")}, options);
    EXPECT_EQ(testing::readFile(at("drop/zz_One/S.csv")), "one\n");
    EXPECT_EQ(testing::readFile(at("drop/zz_folder/Two/S.csv")), "two\n");
    EXPECT_EQ(doneTexts(), (std::vector<std::string>{"Done! - " + at("drop/zz_One"),
                                                     "Done! - " + at("drop/zz_folder")}));
    EXPECT_EQ(missing, std::vector<std::string>{at("drop/gone.xlsx")});
    // Without a receiver a missing path is skipped silently.
    runDroppedPaths({at("drop/gone.xlsx")});
    // Two statuses remain from the first call, so the second call adds nothing.
    EXPECT_EQ(statuses.size(), 2u);
}

// A workbook of one-row sheets, some of them hidden.
void writeBook(const std::string& path, const std::vector<std::string>& sheets,
               const std::vector<std::pair<std::string, std::string>>& states = {}) {
    // Each sheet holds one cell "<name> data"; the visibility states are applied by sheet name
    // after the package entries are built.
    std::vector<std::pair<std::string, std::string>> parts;
    for (const std::string& name : sheets)
        parts.emplace_back(name, sheetXml({{name + " data"}}));
    testing::PackageEntries entries = testing::minimalWorkbook(parts);
    for (const auto& [name, state] : states)
        testing::setSheetState(entries, name, state);
    platform::createFolders(base::parentPath(path));
    testing::writePackage(path, entries);
}

TEST_F(DriverTest, SelectionConvertsOnlyTheSelectedSheets) {
    const std::vector<std::string> sheets = {"Summary", "Q1", "Q2", "Q3", "Notes"};
    const std::vector<std::pair<std::string, std::string>> states = {{"Q2", "hidden"},
                                                                     {"Q3", "veryHidden"}};
    writeBook(at("Book.xlsx"), sheets, states);
    struct Case {
        SheetSelection selection;
        Tree files;
    };
    // The cases show that patterns match sheet names like globs: "Q*" takes Q1, Q2 and the
    // veryHidden Q3 unless skipHidden is set; no patterns with skipHidden takes every visible
    // sheet; and "?1" matches only Q1.
    const Case cases[] = {
        {{{"Q*"}, false},
         {{"Q1.csv", "Q1 data\n"}, {"Q2.csv", "Q2 data\n"}, {"Q3.csv", "Q3 data\n"}}},
        {{{"Q*"}, true}, {{"Q1.csv", "Q1 data\n"}}},
        {{{}, true},
         {{"Summary.csv", "Summary data\n"},
          {"Q1.csv", "Q1 data\n"},
          {"Notes.csv", "Notes data\n"}}},
        {{{"Notes", "?1"}, false}, {{"Q1.csv", "Q1 data\n"}, {"Notes.csv", "Notes data\n"}}},
    };
    for (const Case& c : cases) {
        // The output is removed before each case, so files left by an earlier case cannot pass for
        // this one.
        platform::removeTree(at("zz_Book"));
        RequestOptions options;
        options.selection = c.selection;
        runFileRequest(at("Book.xlsx"), options);
        EXPECT_EQ(tree(at("zz_Book")), c.files) << c.selection.patterns.size();
    }
}

TEST_F(DriverTest, NamedWorkbookWithoutSelectedSheetFailsFolderOneIsPassedOver) {
    writeBook(at("in/Book.xlsx"), {"Summary", "Data"});
    writeBook(at("in/Other.xlsx"), {"Data", "Secret"}, {{"Data", "hidden"}});
    RequestOptions options;
    options.selection.patterns = {"Sum*", "Data"};
    options.selection.skipHidden = true;
    // In the folder request, Other.xlsx matches no visible sheet (its Data is hidden), so it is
    // passed over without an output folder while Book gets both of its sheets.
    runFolderRequest(at("in"), options);
    EXPECT_EQ(tree(at("zz_in")), (Tree{{"Book/", ""},
                                       {"Book/Summary.csv", "Summary data\n"},
                                       {"Book/Data.csv", "Data data\n"}}));
    EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("zz_in")});

    // Named on its own, the same workbook fails, naming the first pattern; nothing is made.
    try {
        // Requested on its own, the same workbook raises an error that names the first pattern and
        // records the workbook as the error place.
        runFileRequest(at("in/Other.xlsx"), options);
        ADD_FAILURE() << "no NotFoundSheetError";
    } catch (const errors::NotFoundSheetError& e) {
        EXPECT_EQ(e.report(), "no such sheet name: Sum* [NotFoundSheetError]");
        EXPECT_EQ(base::takeErrorPlace().workbook, at("in/Other.xlsx"));
    }
    EXPECT_FALSE(platform::folderExists(at("in/zz_Other")));

    // Only hidden sheets left out and nothing left: passed over, no folder, no error.
    options.selection.patterns.clear();
    writeBook(at("in/Hidden.xlsx"), {"A"}, {{"A", "veryHidden"}});
    // When skipHidden alone removes every sheet, no folder is made and no error is raised, but a
    // Done status is still sent.
    runFileRequest(at("in/Hidden.xlsx"), options);
    EXPECT_FALSE(platform::folderExists(at("in/zz_Hidden")));
    EXPECT_EQ(doneTexts().back(), "Done! - " + at("in/zz_Hidden"));
}

TEST_F(DriverTest, OutputDirHoldsTheOutputFolders) {
    writeBook(at("in/Q1.xlsx"), {"S"});
    writeBook(at("in/sub/Q2.xlsx"), {"T"});
    RequestOptions options;
    options.outputDir = at("out/here");
    // Both the file and the folder outputs go under outputDir, and nothing is made beside the
    // inputs; the workbooks of the folder are still flattened into zz_in.
    runDroppedPaths({at("in/Q1.xlsx"), at("in")}, options);
    EXPECT_EQ(tree(at("out")), (Tree{{"here/", ""},
                                     {"here/zz_Q1/", ""},
                                     {"here/zz_Q1/S.csv", "S data\n"},
                                     {"here/zz_in/", ""},
                                     {"here/zz_in/Q1/", ""},
                                     {"here/zz_in/Q1/S.csv", "S data\n"},
                                     {"here/zz_in/Q2/", ""},
                                     {"here/zz_in/Q2/T.csv", "T data\n"}}));
    EXPECT_EQ(doneTexts(), (std::vector<std::string>{"Done! - " + at("out/here/zz_Q1"),
                                                     "Done! - " + at("out/here/zz_in")}));
    EXPECT_FALSE(platform::folderExists(at("zz_in")));
    EXPECT_FALSE(platform::folderExists(at("in/zz_Q1")));
}

TEST_F(DriverTest, StandardOutputGetsTheCsvAndNothingIsMade) {
    writeWorkbook(at("Q1.xlsx"), {{"S", {{"a;b", "c"}, {"d"}}}});
    setSettings("separator=\";\"");
    RequestOptions options;
    options.toStdout = true;
    std::vector<std::string> selected;
    options.onSelected = [&](const std::string& workbook, const std::vector<std::string>& names) {
        selected = names;
        EXPECT_EQ(workbook, at("Q1.xlsx"));
    };
    ::testing::internal::CaptureStdout();
    runFileRequest(at("Q1.xlsx"), options);
    // The separator from the settings file applies, and the short second row is padded to width 2,
    // giving "d;".
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\"a;b\";c\nd;\n");
    // onSelected is given the workbook's path and the names of the sheets chosen for output.
    EXPECT_EQ(selected, std::vector<std::string>{"S"});
    EXPECT_FALSE(platform::folderExists(at("zz_Q1")));
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(written.empty());
}

TEST_F(DriverTest, OverridesWinOverTheSettingsFileForTheRequest) {
    writeWorkbook(at("Q1.xlsx"), {{"S", {{"a", "b"}}}});
    setSettings("separator=\";\"\nbom=true");
    RequestOptions options;
    options.overrides = {{"separator", "|"}, {"bom", "false"}};
    // The overrides replace both the separator and the BOM for this request only.
    runFileRequest(at("Q1.xlsx"), options);
    EXPECT_EQ(testing::readFile(at("zz_Q1/S.csv")), "a|b\n");
    // The next request reads the file again.
    runFileRequest(at("Q1.xlsx"));
    EXPECT_EQ(testing::readFile(at("zz_Q1/S.csv")), "\xEF\xBB\xBF"
                                                    "a;b\n");
}

TEST_F(DriverTest, WarningsStopNothing) {
    writeWorkbook(at("reports/Q1.xlsx"), {{"Summary", {{"top"}}}, {"Data", {{"d"}}}});
    writeWorkbook(at("reports/2019/Q1.xlsx"), {{"Summary", {{"nested"}}}});
    setSettings("separator=\";\"\nbroken = = here\nbom=true");
    std::vector<std::string> warnings;
    RequestOptions options;
    options.onWarning = [&](const std::string& text) { warnings.push_back(text); };
    runFolderRequest(at("reports"), options);
    const std::string csv = base::joinPath(base::joinPath(at("zz_reports"), "Q1"), "Summary.csv");
    // The second warning names the CSV path and both workbooks in walk order; the later workbook's
    // content is the one kept.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            base::joinPath(settings, "ledgerine-config.txt") +
                                ":2: syntax error; the settings file is read no further",
                            csv + " is written twice: first from " + at("reports/Q1.xlsx") +
                                ", then from " + at("reports/2019/Q1.xlsx")}));
    EXPECT_EQ(testing::readFile(csv), "nested\n");
    // What was read before the error holds; what came after it does not.
    EXPECT_EQ(testing::readFile(at("zz_reports/Q1/Data.csv")), "d\n");

    // The same workbook converted twice in one request is no news.
    warnings.clear();
    setSettings("separator=\",\"");
    // Dropping the same workbook twice writes the same files twice, but no warning is given.
    runDroppedPaths({at("reports/Q1.xlsx"), at("reports/Q1.xlsx")}, options);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DriverTest, AnErrorLeavesTheFailingWorkbookAsItsPlace) {
    writeWorkbook(at("batch/A.xlsx"), {{"S", {{"a"}}}});
    put("batch/sub/Broken.xlsx", "no archive");
    base::clearErrorPlace();
    // The failure is in the archive itself, so the error place names the workbook and leaves the
    // sheet empty.
    EXPECT_THROW(runFolderRequest(at("batch")), errors::InvalidXlsxFileError);
    base::ErrorPlace place = base::takeErrorPlace();
    EXPECT_EQ(place.workbook, at("batch/sub/Broken.xlsx"));
    EXPECT_EQ(place.sheet, "");
}

struct UnsafeCase {
    std::string sheet;      // as written in the workbook part
    std::string shown = {}; // in the message; empty when it is sheet itself
};

class UnsafeSheetName : public DriverTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeSheetName, RefusedBeforeAnyFileIsWritten) {
    // The safe sheet "Fine" is listed first, so the empty zz_Evil folder shows that every name is
    // checked before any file is written.
    writeWorkbook(at("in/Evil.xlsx"), {{"Fine", {{"ok"}}}, {GetParam().sheet, {{"bad"}}}});
    try {
        runFileRequest(at("in/Evil.xlsx"));
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        const UnsafeCase& c = GetParam();
        // A NUL in a name is shown as \x00 in the message, which is what the shown field holds.
        EXPECT_EQ(e.message(), "unsafe sheet name: " + (c.shown.empty() ? c.sheet : c.shown));
    }
    EXPECT_EQ(tree(at("in")),
              (Tree{{"Evil.xlsx", testing::readFile(at("in/Evil.xlsx"))}, {"zz_Evil/", ""}}));
    EXPECT_TRUE(statuses.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeSheetName,
                         ::testing::Values(UnsafeCase{"../evil"}, UnsafeCase{"a/b"},
                                           UnsafeCase{"a\\b"}, UnsafeCase{"."}, UnsafeCase{".."},
                                           UnsafeCase{""},
                                           // The system would stop at the NUL: "a.csv".
                                           UnsafeCase{"a&#0;b", "a\\x00b"},
                                           UnsafeCase{"&#0;", "\\x00"}));

// Windows would write "NUL.csv" to the null device and "a:b.csv" into a hidden stream of a file
// "a", both reported as done; elsewhere they are names like any other.
const std::vector<UnsafeCase> windowsReservedSheets = {
    {"NUL"}, {"con"}, {"Aux.txt"}, {"COM1"}, {"lpt9"}, {"a:b"}, {"a?b"}, {"a|b"}, {"a*b"}};

#ifdef _WIN32
// On Windows these names are refused in the same way as the other unsafe names.
INSTANTIATE_TEST_SUITE_P(WindowsNames, UnsafeSheetName, ::testing::ValuesIn(windowsReservedSheets));
#else
// Elsewhere each reserved name becomes an ordinary file such as "NUL.csv" or "Aux.txt.csv"; the
// workbook's bytes are blanked in the tree before comparing.
TEST_F(DriverTest, NamesReservedOnlyOnWindowsAreWrittenAsTheyAre) {
    std::vector<std::pair<std::string, Rows>> sheets;
    Tree expected{{"Book.xlsx", ""}, {"zz_Book/", ""}};
    for (const UnsafeCase& c : windowsReservedSheets) {
        const std::string& name = c.sheet;
        sheets.push_back({name, {{name.substr(0, 1)}}});
        expected["zz_Book/" + name + ".csv"] = name.substr(0, 1) + "\n";
    }
    writeWorkbook(at("in/Book.xlsx"), sheets);
    runFileRequest(at("in/Book.xlsx"));
    Tree out = tree(at("in"));
    out["Book.xlsx"] = "";
    EXPECT_EQ(out, expected);
}
#endif

// The sheet map kept the last sheet of a name, so the first one's data was silently lost.
TEST_F(DriverTest, TwoSheetsOfOneNameAreRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
    // Names that differ only in case collide on Windows, so the "Data"/"DATA" case fails there and
    // the message names the later name.
    const bool caseMatters = false;
#else
    const bool caseMatters = true;
#endif
    struct Case {
        std::vector<std::string> sheets;
        std::string error; // empty: every sheet is written
    };
    const std::vector<Case> cases = {
        {{"Data", "Notes", "Data"}, "duplicate sheet name: Data"},
        {{"a&#0;", "a&#0;"}, "duplicate sheet name: a\\x00"},
        {{"Data", "DATA"}, caseMatters ? "" : "duplicate sheet name: DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheets.back());
        std::vector<std::pair<std::string, Rows>> sheets;
        for (size_t i = 0; i < c.sheets.size(); ++i)
            sheets.push_back({c.sheets[i], {{std::to_string(i)}}});
        platform::removeTree(at("in"));
        writeWorkbook(at("in/Twice.xlsx"), sheets);
        Tree expected{{"Twice.xlsx", testing::readFile(at("in/Twice.xlsx"))}, {"zz_Twice/", ""}};
        if (c.error.empty()) {
            runFileRequest(at("in/Twice.xlsx"));
            for (size_t i = 0; i < c.sheets.size(); ++i)
                expected["zz_Twice/" + c.sheets[i] + ".csv"] = std::to_string(i) + "\n";
        } else {
            try {
                runFileRequest(at("in/Twice.xlsx"));
                ADD_FAILURE() << "no error";
            } catch (const errors::IOError& e) {
                EXPECT_EQ(e.message(), c.error);
            }
        }
        EXPECT_EQ(tree(at("in")), expected);
    }
    // Only the case-differing pair completes, and only where case matters, so there is one Done
    // status there and none on Windows.
    EXPECT_EQ(statuses.size(), caseMatters ? 1u : 0u);
}

// A damaged entry used to end quietly where the damage was found: 64 flipped bytes in a
// worksheet's deflate stream gave a CSV file of 1.2 GB of garbage, reported as done.
TEST_F(DriverTest, DamagedWorkbookLeavesNoFileOfItsOwnAndStopsTheRequest) {
    Rows rows;
    // Three hundred rows of varying numbers make a worksheet entry long enough to carry each kind
    // of damage.
    for (int r = 0; r < 300; ++r)
        rows.push_back({"row " + std::to_string(r), std::to_string(r * 7919 % 10007)});
    for (testing::Damage damage :
         {testing::Damage::FlippedData, testing::Damage::WrongCrc, testing::Damage::LongerSize}) {
        SCOPED_TRACE(static_cast<int>(damage));
        platform::removeTree(at("batch"));
        platform::removeTree(at("zz_batch"));
        writeWorkbook(at("batch/Good.xlsx"), {{"S", {{"good"}}}});
        // Its files are written before the damaged workbook's would be; they stay.
        writeWorkbook(at("batch/sub/Bad.xlsx"), {{"Bad", rows}});
        std::string bytes = testing::readFile(at("batch/sub/Bad.xlsx"));
        testing::damageEntry(bytes, "xl/worksheets/sheet1.xml", damage);
        testing::writeFile(at("batch/sub/Bad.xlsx"), bytes);
        writeWorkbook(at("batch/sub/deeper/Late.xlsx"), {{"S", {{"late"}}}});
        try {
            runFolderRequest(at("batch"));
            ADD_FAILURE() << "no error";
        } catch (const errors::InvalidXlsxFileError& e) {
            EXPECT_EQ(e.report(),
                      "[ZIP] Can't read entry: xl/worksheets/sheet1.xml [InvalidXlsxFileError]");
        }
        // The damaged workbook's output folder is made but stays empty, Good's file stays, and
        // Late.xlsx, which the walk reaches after it, gets nothing.
        EXPECT_EQ(tree(at("zz_batch")),
                  (Tree{{"Good/", ""}, {"Good/S.csv", "good\n"}, {"Bad/", ""}}));
        try {
            runFileRequest(at("batch/sub/Bad.xlsx"));
            ADD_FAILURE() << "no error";
        } catch (const errors::InvalidXlsxFileError&) {
        }
        // A missing folder and an empty one both give an empty tree, so this allows either outcome
        // for the file request.
        EXPECT_TRUE(tree(at("batch/sub/zz_Bad")).empty());
    }
    EXPECT_TRUE(statuses.empty());
    // No unpack folder may be left in the temporary folder after the failures.
    EXPECT_EQ(testing::loadFoldersLeft(), std::vector<std::string>{});
}

// Workbooks of a folder are loaded while the one before is written: what a request reports,
// writes and raises is still exactly the walk's order, and a failing workbook in the middle
// leaves the files of the workbooks before it and nothing of those after it, also when their
// loads had run ahead (the largest is loaded on several threads).
TEST_F(DriverTest, FailingWorkbookInTheMiddleStopsTheWalkAfterExactlyTheWorkbooksBefore) {
    Rows many;
    // The 2000-row S2 makes each load slow enough for the next workbook's load to run ahead of the
    // writing.
    for (int r = 0; r < 2000; ++r)
        many.push_back({"r" + std::to_string(r), std::to_string(r * 31 % 977)});
    // One workbook a folder, each folder holding the next: the walk's order is A, B, C, D, E.
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    // Failing = -1 is the run where every workbook converts; 0 to 4 fail workbook failing % 5
    // without overlap, and 5 to 9 fail the same workbooks with overlap from 0. For example,
    // failing = 7 breaks C with overlap on, so only A and B are converted.
    for (int failing = -1; failing < 10; ++failing) {
        SCOPED_TRACE(failing);
        // The second round reads every workbook's sheets on several threads as well.
        xlsx::setOverlapFrom(failing >= 5 ? 0 : UINT64_MAX);
        platform::removeTree(at("chain"));
        platform::removeTree(at("zz_chain"));
        loaded.clear();
        written.clear();
        statuses.clear();
        std::string folder = "chain";
        std::vector<std::string> paths;
        for (int i = 0; i < 5; ++i) {
            std::string path = folder + "/" + names[i] + ".xlsx";
            paths.push_back(at(path));
            if (i == failing % 5) {
                // A cell that is no number: the error of a cell, with its place.
                platform::createFolders(base::parentPath(at(path)));
                testing::writePackage(
                    at(path),
                    testing::minimalWorkbook(
                        {{"S1", sheetXml({{"x"}})},
                         {"S2", "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"b\"><v>maybe"
                                "</v></c></row></sheetData></worksheet>"}}));
            } else {
                writeWorkbook(at(path), {{"S1", {{names[i]}}}, {"S2", many}});
            }
            // Each workbook goes one folder deeper than the one before: chain/A.xlsx,
            // chain/sub/B.xlsx, chain/sub/sub/C.xlsx and so on.
            folder += "/sub";
        }
        base::clearErrorPlace();
        std::string report;
        try {
            runFolderRequest(at("chain"));
        } catch (const errors::Error& e) {
            report = e.report();
        }
        size_t done = failing < 0 ? 5 : static_cast<size_t>(failing % 5);
        Tree expected;
        std::vector<std::string> expectLoaded;
        std::vector<std::string> expectWritten;
        for (size_t i = 0; i < done; ++i) {
            expected[names[i] + "/"] = "";
            expected[names[i] + "/S1.csv"] = names[i] + "\n";
            expectLoaded.push_back(paths[i]);
            // The sheets in listing order (the sheet map's), as read one after another.
            for (const std::string& sheet : xlsx::readSheetNames(paths[i]))
                expectWritten.push_back(at("zz_chain/" + names[i] + "/" + sheet + ".csv"));
        }
        if (failing >= 0) {
            // For the failing workbook only its output folder is expected, with no CSV, and its
            // path is the last one loaded.
            expected[names[done] + "/"] = "";
            expectLoaded.push_back(paths[done]);
            EXPECT_EQ(report, "cannot interpret as a bool: maybe [ValueError]");
            base::ErrorPlace place = base::takeErrorPlace();
            EXPECT_EQ(place.workbook, paths[done]);
            EXPECT_EQ(place.sheet, "S2");
            EXPECT_EQ(place.cell, "B1");
            EXPECT_TRUE(statuses.empty());
        } else {
            EXPECT_EQ(report, "");
            EXPECT_EQ(doneTexts(), std::vector<std::string>{"Done! - " + at("zz_chain")});
        }
        Tree got = tree(at("zz_chain"));
        for (auto& [name, bytes] : got)
            if (name.ends_with("S2.csv")) bytes.clear(); // checked by their order below
        for (size_t i = 0; i < done; ++i)
            expected[names[i] + "/S2.csv"] = "";
        EXPECT_EQ(got, expected);
        EXPECT_EQ(loaded, expectLoaded);
        EXPECT_EQ(written, expectWritten);
        EXPECT_EQ(testing::loadFoldersLeft(), std::vector<std::string>{});
    }
    // This resets the threshold to 1 << 20 so later tests do not run with the loop's last value.
    xlsx::setOverlapFrom(uint64_t{1} << 20);
}

// The walk's own error (here a workbook whose stem would leave the output folder) comes after
// the workbook found before it has been converted, as when each was converted when found.
TEST_F(DriverTest, WalkErrorComesAfterTheWorkbookFoundBeforeIt) {
    writeWorkbook(at("walk/First.xlsx"), {{"S", {{"first"}}}});
    // The name "....xlsx" yields the stem "..", and the walk finds it only after First.xlsx.
    writeWorkbook(at("walk/sub/....xlsx"), {{"S", {{"x"}}}});
    try {
        runFolderRequest(at("walk"));
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "unsafe workbook name: " + at("walk/sub/....xlsx"));
    }
    EXPECT_EQ(tree(at("zz_walk")), (Tree{{"First/", ""}, {"First/S.csv", "first\n"}}));
    EXPECT_EQ(written, std::vector<std::string>{at("zz_walk/First/S.csv")});
    EXPECT_TRUE(statuses.empty());
}

TEST_F(DriverTest, WorkbookWhoseStemLeavesTheOutputFolderIsRefused) {
    writeWorkbook(at("dots/....xlsx"), {{"S", {{"x"}}}});
    try {
        runFolderRequest(at("dots"));
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "unsafe workbook name: " + at("dots/....xlsx"));
    }
    // A stem of ".." would put S.csv in the test's root, so its absence shows nothing escaped
    // zz_dots.
    EXPECT_FALSE(platform::fileExists(at("S.csv")));
    EXPECT_TRUE(tree(at("zz_dots")).empty());
}

TEST_F(DriverTest, RootFolderIsRefused) {
#ifdef _WIN32
    const std::vector<std::string> roots = {"C:\\", "C:"};
#else
    const std::vector<std::string> roots = {"/", "//"};
#endif
    // Each root is tried both as a folder request and as a dropped path, and both must give the
    // same error.
    for (const std::string& r : roots) {
        for (int dropped = 0; dropped < 2; ++dropped) {
            try {
                if (dropped)
                    runDroppedPaths({r});
                else
                    runFolderRequest(r);
                FAIL() << "no error for " << r;
            } catch (const errors::IOError& e) {
                EXPECT_EQ(e.message(), "cannot convert a root folder: " + r);
            }
        }
    }
    EXPECT_TRUE(statuses.empty());
}

struct StemCase {
    std::string name;
    std::string stem;
};

class WorkbookStem : public ::testing::TestWithParam<StemCase> {};

// The cases fit this rule: drop one leading dot, then cut at the last dot unless that dot is now
// the first character. "..xlsx" becomes ".xlsx" and stays whole, while "...xlsx" becomes "..xlsx"
// and is cut to ".".
TEST_P(WorkbookStem, Derived) {
    EXPECT_EQ(workbookStem(GetParam().name), GetParam().stem);
}

INSTANTIATE_TEST_SUITE_P(Names, WorkbookStem,
                         ::testing::Values(StemCase{"Q1.xlsx", "Q1"}, StemCase{"a.b.xlsx", "a.b"},
                                           StemCase{".hidden.xlsx", "hidden"},
                                           StemCase{".xlsx", "xlsx"}, StemCase{"..xlsx", ".xlsx"},
                                           StemCase{"noext", "noext"}, StemCase{"a.", "a"},
                                           StemCase{"Report.XLSX", "Report"},
                                           StemCase{"...xlsx", "."}, StemCase{"", ""}));

TEST(ShowStatus, JoinsTextsWithBlanksAndAppendsTime) {
    std::vector<std::string> seen;
    setStatusSink([&](const std::string& t) { seen.push_back(t); });
    // showStatus joins its texts with single blanks behind a leading space and appends " - " and
    // the time. reportDone uses the same form with "Done! -" and the path, and keeps the
    // backslashes as they are.
    showStatus({"Done! -", "a", "b"});
    reportDone("D:\\work\\zz_reports");
    setStatusSink({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(std::regex_match(seen[0], std::regex(R"(^ Done! - a b - \d\d:\d\d:\d\d$)")))
        << seen[0];
    EXPECT_TRUE(std::regex_match(seen[1],
                                 std::regex(R"(^ Done! - D:\\work\\zz_reports - \d\d:\d\d:\d\d$)")))
        << seen[1];
}

} // namespace
} // namespace ledgerine::driver
