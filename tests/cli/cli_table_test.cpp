// ledgerine-cli as a user runs it: a table of command lines over one small tree of workbooks,
// each with the exact standard output, standard error, exit status and files it must give.
// The program runs from a copy beside a settings file of the test's own.
#include "base/paths.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/package_builder.h"
#include "support/run_program.h"
#include "xlsx/manifest.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace ledgerine {
namespace {

using Files = std::map<std::string, std::optional<std::string>>; // nullopt: must not exist

// Sets a variable for this process, overwriting any value, with _putenv_s on Windows and setenv
// elsewhere; programs started afterwards see it.
void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Loads unpack into the temporary folder, and a settings file that falls back goes to the
// configuration folder: this executable (and the programs it runs) gets its own of each.
class PrivateFolders : public ::testing::Environment {
public:
    // Both XDG_CONFIG_HOME and APPDATA point to the same scratch folder, so whichever of them
    // userConfigFolder reads, a fallback settings file lands there.
    void SetUp() override {
        testing::setTempFolder(testing::scratchFolder("cli_table_temp"));
        std::string config = testing::scratchFolder("cli_table_config");
        setEnvironment("XDG_CONFIG_HOME", config);
        setEnvironment("APPDATA", config);
    }
};
[[maybe_unused]] ::testing::Environment* const privateFolders =
    ::testing::AddGlobalTestEnvironment(new PrivateFolders);

// Builds the path from UTF-8 bytes through u8string, so non-ASCII names are read as UTF-8 rather
// than in the narrow code page on Windows.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as the program writes it: "/" in the table becomes the platform's separator.
std::string native(std::string path) {
    for (char& c : path)
        if (c == '/') c = platform::pathSeparator();
    return path;
}

std::string inlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// style is written as the cell's s attribute, an index into the workbook's cellXfs.
std::string numberCell(const std::string& ref, const std::string& value,
                       const std::string& style = "0") {
    return "<c r=\"" + ref + "\" s=\"" + style + "\"><v>" + value + "</v></c>";
}
// Rows are numbered from 1 by position; an empty string gives an empty row, as in row 2 of
// bad.xlsx.
std::string worksheet(const std::vector<std::string>& rows) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    for (size_t r = 0; r < rows.size(); ++r)
        xml += "<row r=\"" + std::to_string(r + 1) + "\">" + rows[r] + "</row>";
    return xml + "</sheetData></worksheet>";
}
std::string oneCell(const std::string& text) {
    return worksheet({inlineCell("A1", text)});
}

// Style 1 of the builder's workbooks is a date.
const std::string dataSheet =
    worksheet({inlineCell("A1", "name") + inlineCell("B1", "value"),
               inlineCell("A2", "a") + numberCell("B2", "0.10299999999999999"),
               inlineCell("A3", "b") + numberCell("B3", "8323.3799999999992"),
               inlineCell("A4", "c") + numberCell("B4", "27.299999999999997"),
               inlineCell("A5", "d") + numberCell("B5", "42")});
// With the default stored numbers, the values appear exactly as stored, digits and all; the
// shortest cases show them as 0.103 and 8323.38 instead.
const std::string dataCsv = "name,value\na,0.10299999999999999\nb,8323.3799999999992\n"
                            "c,27.299999999999997\nd,42\n";

// states pairs a sheet name with a state such as hidden or veryHidden, applied after the package
// entries are built; parent folders are made first.
void writeBook(const std::string& path, const std::vector<std::pair<std::string, std::string>>& s,
               const std::vector<std::pair<std::string, std::string>>& states = {}) {
    testing::PackageEntries entries = testing::minimalWorkbook(s);
    for (const auto& [name, state] : states)
        testing::setSheetState(entries, name, state);
    platform::createFolders(base::parentPath(path));
    testing::writePackage(path, entries);
}

// A date, a time of day and a number: styles 1 and 2 are a date and a time format.
void writeWhen(const std::string& path) {
    // The expected results below show A1 = 43647.5 as 2019-07-01 12:00 and B1 = 0.75 as 18:00. C1
    // = 42.0 has the default style, so the stored text keeps its .0, and shortest gives 42.
    testing::PackageEntries entries = testing::minimalWorkbook(
        {{"When", worksheet({numberCell("A1", "43647.5", "1") + numberCell("B1", "0.75", "2") +
                             numberCell("C1", "42.0")})}});
    // The builder's styles part is replaced by one with three cellXfs entries, so the s indices 0,
    // 1 and 2 used above all resolve.
    for (auto& [name, bytes] : entries)
        if (name == "xl/styles.xml")
            bytes = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                    "main\"><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                    "<xf numFmtId=\"21\"/></cellXfs></styleSheet>";
    testing::writePackage(path, entries);
}

// One row of the table: the arguments, the expected status, streams and files, the settings file
// to write and the folders to make first.
struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out; // each "Done! - X - HH:MM:SS" line as "Done! - X"
    std::string err; // a regular expression when it starts with "~"
    Files files = {};
    // Written before every case, so one case's settings never carry over to the next.
    std::string settings = "separator=\",\""; // the settings file beside the program
    std::vector<std::string> folders = {};    // made before the run
};

// gtest uses this to show a case by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CliTable : public ::testing::TestWithParam<Case> {
protected:
    // The built program is copied once into a scratch bin folder, so the settings file written
    // beside it belongs to this suite alone. If it is not built, program stays empty and each test
    // skips.
    static void SetUpTestSuite() {
        if (!platform::fileExists(testing::builtProgram("ledgerine-cli"))) return;
        // The copy keeps the built program's file name.
        program = base::joinPath(testing::scratchFolder("cli_table_bin"),
                                 base::lastComponent(testing::builtProgram("ledgerine-cli")));
        std::filesystem::copy_file(fsPath(testing::builtProgram("ledgerine-cli")), fsPath(program));
    }

    // Every case gets its own root named after it, with the full tree of workbooks rebuilt.
    void SetUp() override {
        if (program.empty()) GTEST_SKIP() << "not built: ledgerine-cli";
        root = testing::scratchFolder("cli_table_" + GetParam().name);
        // Q2 is hidden and Secret very hidden; by default both are still converted, and
        // --skip-hidden leaves them out.
        writeBook(at("book.xlsx"),
                  {{"Summary", oneCell("s")},
                   {"Data", dataSheet},
                   {"Q1", oneCell("q1")},
                   {"Q2", oneCell("q2")},
                   {"Secret", oneCell("x")}},
                  {{"Q2", "hidden"}, {"Secret", "veryHidden"}});
        writeBook(at("reports/Q1.xlsx"), {{"Summary", oneCell("top")}, {"Notes", oneCell("n")}});
        writeBook(at("reports/2019/Q1.xlsx"), {{"Summary", oneCell("nested")}});
        // Row 2 is empty and C3 holds the text x under style 1, which gives the cell error
        // Data!C3: invalid integer.
        writeBook(at("bad.xlsx"),
                  {{"Data", worksheet({numberCell("A1", "1"), "",
                                       inlineCell("A3", "x") + numberCell("C3", "x", "1")})}});
        writeBook(at("batch/A.xlsx"), {{"S", oneCell("a")}});
        // The sheet name has a space and an apostrophe, so the error quotes it with the apostrophe
        // doubled: 'Q 2 ''19'!D9. The bool cell's value maybe cannot be read.
        writeBook(at("batch/sub/Q 2.xlsx"),
                  {{"Q 2 '19", worksheet({"<c r=\"D9\" t=\"b\"><v>maybe</v></c>"})}});
        writeBook(at("single/Only.xlsx"), {{"S", oneCell("only")}});
        writeWhen(at("when.xlsx"));
        // Plain text under an .xlsx name, for the not-an-archive error.
        testing::writeFile(at("broken.xlsx"), "no archive at all");
        // These are made after the tree: for example, an empty folder with no workbook, or a
        // folder where reports/zz_Q1/Summary.csv would go, so that the file cannot be opened.
        for (const std::string& folder : GetParam().folders)
            platform::createFolders(at(folder));
    }

    // Table paths use "/", which is turned into the platform separator before joining.
    std::string at(const std::string& relative) const {
        return base::joinPath(root, native(relative));
    }

    static std::string program;
    std::string root;
};
// The static member's definition; it stays empty until SetUpTestSuite copies the program.
std::string CliTable::program;

TEST_P(CliTable, Runs) {
    const Case& c = GetParam();
    // The settings file sits beside the copied program, where the program looks for it.
    std::string config = base::joinPath(base::parentPath(program), "ledgerine-config.txt");
    testing::writeFile(config, c.settings);
    testing::ProgramRun r = testing::runProgram(root, program, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only standard output has its times removed; standard error is compared as it is.
    EXPECT_EQ(testing::withoutTimes(r.out), c.out);
    // An expected error starting with ~ is a regular expression that must match the whole of
    // standard error.
    if (!c.err.empty() && c.err[0] == '~')
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err.substr(1)))) << r.err;
    else
        EXPECT_EQ(r.err, c.err);
    // nullopt means neither a file nor a folder may exist at that path; other entries must hold
    // exactly the given bytes. Files not listed are not checked.
    for (const auto& [file, bytes] : c.files) {
        if (bytes)
            EXPECT_EQ(testing::readFile(at(file)), *bytes) << file;
        else
            EXPECT_FALSE(platform::fileExists(at(file)) || platform::folderExists(at(file)))
                << file;
    }
}

// The usage text is written out here rather than taken from the program, so a change to it must be
// made here too.
std::string usage(const std::string& problem) {
    return "ledgerine-cli: " + problem +
           "\nusage: ledgerine-cli [OPTIONS] PATH...\n"
           "       ledgerine-cli --list-sheets [--sheet NAME]... [--skip-hidden] WORKBOOK...\n"
           "       ledgerine-cli --help | --version\n";
}

const std::string tab = "\t";
// An empty optional: the path must not exist.
const std::optional<std::string> absent;

// A --sheet pattern that matches nothing is an error for a named workbook but is passed over in a
// folder. --stdout needs exactly one workbook and one sheet after the selection, and gives a usage
// error otherwise. The two workbooks in reports both write a Summary.csv to the same output path,
// which gives a warning unless --quiet is set. Command-line options win over the settings file. A
// settings syntax error stops reading at that line with a warning, while an invalid value ends the
// run.
const Case cases[] = {
    {"every_sheet",
     {"book.xlsx"},
     0,
     "Done! - zz_book\n",
     "",
     {{"zz_book/Summary.csv", "s\n"},
      {"zz_book/Data.csv", dataCsv},
      {"zz_book/Q2.csv", "q2\n"},
      {"zz_book/Secret.csv", "x\n"}}},
    {"sheet_wildcard",
     {"--sheet", "Q*", "book.xlsx"},
     0,
     "Done! - zz_book\n",
     "",
     {{"zz_book/Q1.csv", "q1\n"}, {"zz_book/Q2.csv", "q2\n"}, {"zz_book/Summary.csv", absent}}},
    {"sheet_repeated_and_skip_hidden",
     {"--sheet=Q?", "--sheet", "S*", "--skip-hidden", "book.xlsx"},
     0,
     "Done! - zz_book\n",
     "",
     {{"zz_book/Q1.csv", "q1\n"},
      {"zz_book/Summary.csv", "s\n"},
      {"zz_book/Q2.csv", absent},
      {"zz_book/Secret.csv", absent}}},
    {"sheet_missing_in_named_workbook",
     {"--sheet", "Nope", "book.xlsx"},
     1,
     "",
     "ledgerine-cli: book.xlsx: no such sheet name: Nope [NotFoundSheetError]\n",
     {{"zz_book", absent}}},
    {"sheet_missing_in_folder_is_passed_over",
     {"--sheet", "Notes", "reports"},
     0,
     "Done! - zz_reports\n",
     "",
     {{"zz_reports/Q1/Notes.csv", "n\n"}, {"zz_reports/Q1/Summary.csv", absent}}},
    {"output_dir",
     {"--output-dir", "out/csv", "book.xlsx", "reports"},
     0,
     "Done! - " + base::joinPath("out/csv", "zz_book") + "\nDone! - " +
         base::joinPath("out/csv", "zz_reports") + "\n",
     "~ledgerine-cli: warning: .*written twice.*\n",
     {{"out/csv/zz_book/Q1.csv", "q1\n"},
      {"out/csv/zz_reports/Q1/Notes.csv", "n\n"},
      {"zz_book", absent}}},
    {"stdout", {"--sheet", "Data", "--stdout", "book.xlsx"}, 0, dataCsv, "", {{"zz_book", absent}}},
    {"stdout_two_sheets",
     {"--stdout", "--separator", "\\t", "--sheet", "Q1", "--sheet", "Data", "--skip-hidden",
      "book.xlsx"},
     2,
     "",
     "~ledgerine-cli: --stdout needs exactly one sheet; book.xlsx has 2: .* selected\n(.|\n)*"},
    {"stdout_shortest_numbers_tab",
     {"--stdout", "--separator", "\\t", "--numbers", "shortest", "--sheet", "Data", "book.xlsx"},
     0,
     "name\tvalue\na\t0.103\nb\t8323.38\nc\t27.299999999999997\nd\t42\n",
     ""},
    {"stdout_one_workbook_in_a_folder", {"--stdout", "single"}, 0, "only\n", ""},
    {"stdout_several_workbooks",
     {"--stdout", "reports"},
     2,
     "",
     usage("--stdout needs exactly one workbook; 2 were found: " + native("reports/Q1.xlsx") +
           ", " + native("reports/2019/Q1.xlsx"))},
    {"stdout_selection_leaves_one_workbook",
     {"--stdout", "--sheet", "Notes", "reports"},
     0,
     "n\n",
     ""},
    {"stdout_and_output_dir",
     {"--stdout", "--output-dir", "out", "book.xlsx"},
     2,
     "",
     usage("--stdout and --output-dir exclude each other")},
    {"stdout_no_workbook",
     {"--stdout", "empty"},
     2,
     "",
     usage("--stdout needs exactly one workbook; none was found"),
     {},
     "",
     {"empty"}},
    {"list_sheets_tab_order",
     {"--list-sheets", "book.xlsx"},
     0,
     "Summary\nData\nQ1\nQ2\nSecret\n",
     ""},
    {"list_sheets_several",
     {"--list-sheets", "--skip-hidden", "book.xlsx", "reports/Q1.xlsx"},
     0,
     "book.xlsx" + tab + "Summary\nbook.xlsx" + tab + "Data\nbook.xlsx" + tab +
         "Q1\nreports/Q1.xlsx" + tab + "Summary\nreports/Q1.xlsx" + tab + "Notes\n",
     ""},
    {"error_in_a_cell",
     {"bad.xlsx"},
     1,
     "",
     "ledgerine-cli: bad.xlsx: Data!C3: invalid integer: x [ValueError]\n"},
    {"error_in_a_folder_batch",
     {"batch"},
     1,
     "",
     "ledgerine-cli: " + native("batch/sub/Q 2.xlsx") +
         ": 'Q 2 ''19'!D9: cannot interpret as a bool: maybe [ValueError]\n",
     {{"zz_batch/A/S.csv", "a\n"}}},
    {"error_not_an_archive",
     {"broken.xlsx"},
     1,
     "",
     "ledgerine-cli: [ZIP] Can't open xlsx file: broken.xlsx: Not a zip archive "
     "[InvalidXlsxFileError]\n"},
    {"error_output_blocked",
     {"reports/Q1.xlsx"},
     1,
     "",
     "~ledgerine-cli: reports/Q1\\.xlsx"
     ": cannot open: .*Summary\\.csv: .+ \\[IOError\\]\n",
     {},
     "",
     {"reports/zz_Q1/Summary.csv"}},
    {"missing_path",
     {"gone.xlsx", "reports/Q1.xlsx", "--quiet"},
     1,
     "",
     "ledgerine-cli: no such file or folder: gone.xlsx\n",
     {{"reports/zz_Q1/Notes.csv", "n\n"}}},
    {"written_twice_warning",
     {"reports"},
     0,
     "Done! - zz_reports\n",
     "~ledgerine-cli: warning: .*Summary\\.csv is written twice: first from .*Q1\\.xlsx, then "
     "from .*2019.Q1\\.xlsx\n"},
    {"warnings_quiet", {"--quiet", "reports"}, 0, "", ""},
    {"settings_keys",
     {"--sheet", "Data", "--stdout", "book.xlsx"},
     0,
     "name;value\na;0.103\nb;8323.38\nc;27.299999999999997\nd;42\n",
     "",
     {},
     "separator=\";\"\nnumbers=shortest"},
    {"command_line_over_settings",
     {"--numbers", "stored", "--separator=|", "--sheet", "Data", "--stdout", "book.xlsx"},
     0,
     "name|value\na|0.10299999999999999\nb|8323.3799999999992\nc|27.299999999999997\nd|42\n",
     "",
     {},
     "separator=\";\"\nnumbers=shortest"},
    {"settings_syntax_error",
     {"--sheet", "Q1", "book.xlsx"},
     0,
     "Done! - zz_book\n",
     "~ledgerine-cli: warning: .*ledgerine-config\\.txt:2: syntax error; the settings file is "
     "read no further\n",
     {},
     "separator=\";\"\nthis = = that"},
    {"settings_invalid_value",
     {"book.xlsx"},
     1,
     "",
     "~ledgerine-cli: invalid numbers in .*ledgerine-config\\.txt: fancy \\(stored or "
     "shortest\\) \\[ValueError\\]\n",
     {{"zz_book", absent}},
     "numbers=fancy"},
    {"date_and_time_formats",
     {"--date-format", "%d.%m.%Y %H:%M", "--time-format", "%Hh%M", "--stdout", "when.xlsx"},
     0,
     "01.07.2019 12:00,18h00,42.0\n",
     ""},
    {"date_and_time_formats_from_settings",
     {"--stdout", "when.xlsx", "--numbers", "shortest"},
     0,
     "2019/07/01;18:00;42\n",
     "",
     {},
     "separator=\";\"\ndateformat=\"%Y/%m/%d\"\ntimeformat=\"%H:%M\""},
    {"values_displayed",
     {"--values", "displayed", "--stdout", "when.xlsx"},
     0,
     "7/1/2019,18:00:00,42\n",
     ""},
    {"values_displayed_from_settings",
     {"--sheet", "Data", "--stdout", "book.xlsx"},
     0,
     "name;value\na;0.103\nb;8323.38\nc;27.3\nd;42\n",
     "",
     {},
     "separator=\";\"\nvalues=displayed"},
    {"values_stored_over_settings",
     {"--values=stored", "--date-format", "%Y-%m-%d", "--stdout", "when.xlsx"},
     0,
     "2019-07-01;18:00:00;42.0\n",
     "",
     {},
     "separator=\";\"\nvalues=Displayed"},
    {"bad_option_values",
     {"--numbers", "fancy", "book.xlsx"},
     2,
     "",
     usage("invalid --numbers: fancy (stored or shortest)")},
    {"bad_values",
     {"--values", "shown", "book.xlsx"},
     2,
     "",
     usage("invalid --values: shown (stored or displayed)")},
    {"bad_date_format",
     {"--date-format", "%Y-%q", "book.xlsx"},
     2,
     "",
     usage("invalid --date-format: %Y-%q (%Y %m %d %H %M %S %z %% and other text)")},
    {"bad_time_format",
     {"--time-format=%d", "book.xlsx"},
     2,
     "",
     usage("invalid --time-format: %d (%H %M %S %% and other text)")},
    {"empty_sheet_name", {"--sheet=", "book.xlsx"}, 2, "", usage("--sheet needs a name")},
    {"flag_with_value", {"--stdout=yes", "book.xlsx"}, 2, "", usage("--stdout takes no value")},
};

// Each case's name becomes its test name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, CliTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// An installed program sits in a folder the user cannot write: the settings file is then made
// and read in the user's configuration folder. A folder in the way of the file stands in for
// the missing write permission, which the tests (run as any user) cannot count on.
TEST(CliSettings, FallBackToTheUserConfigurationFolder) {
    const std::string built = testing::builtProgram("ledgerine-cli");
    if (!platform::fileExists(built)) GTEST_SKIP() << "not built: " << built;
    std::string root = testing::scratchFolder("cli_settings_fallback");
    std::string bin = base::joinPath(root, "bin");
    // A folder named like the settings file takes its place in bin, so the file cannot be made
    // beside the program.
    platform::createFolders(base::joinPath(bin, "ledgerine-config.txt"));
    std::string program = base::joinPath(bin, base::lastComponent(built));
    std::filesystem::copy_file(fsPath(built), fsPath(program));
    std::string config = base::joinPath(root, "config");
    // The variables are changed in this process before the program starts, so both the run and
    // userConfigFolder below see the new folder.
    setEnvironment("XDG_CONFIG_HOME", config);
    setEnvironment("APPDATA", config);
    std::string userFile = base::joinPath(platform::userConfigFolder(), "ledgerine-config.txt");
    // rfind at 0 checks that the user file lies under config.
    EXPECT_EQ(userFile.rfind(config, 0), 0u) << userFile;
    writeBook(base::joinPath(root, "book.xlsx"), {{"Data", dataSheet}});

    // The first run makes the user file, since bin cannot hold it.
    testing::ProgramRun r = testing::runProgram(root, program, {"--stdout", "book.xlsx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dataCsv);
    // The fallback file is created holding the default separator=",".
    EXPECT_EQ(testing::readFile(userFile), "separator=\",\"");

    // The file made there is the one read from then on.
    testing::writeFile(userFile, "separator=\";\"\nnumbers=shortest");
    // This run reads the rewritten user file: semicolons and shortest numbers.
    r = testing::runProgram(root, program, {"--stdout", "book.xlsx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "name;value\na;0.103\nb;8323.38\nc;27.299999999999997\nd;42\n");

    // The variables are pointed back to the folder under the name PrivateFolders used, so later
    // tests here use that folder again.
    std::string shared = testing::scratchFolder("cli_table_config");
    setEnvironment("XDG_CONFIG_HOME", shared);
    setEnvironment("APPDATA", shared);
}

} // namespace
} // namespace ledgerine
