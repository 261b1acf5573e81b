/*
 * Exercises the command line in-process: runCli and parseArguments are called directly while gtest
 * captures standard output and error, and each case compares the status and both streams exactly.
 * The cases cover --version, --help and usage errors. They also cover the conversion options that
 * parseArguments turns into setting overrides, verbosity and paths, and --list-sheets on workbooks
 * built in a scratch folder. A temporary folder private to this executable is set before any test,
 * so the listing test can check after every case that no load folder was left behind.
 */
#include "base/paths.h"
#include "cli/cli.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "xlsx/package.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::cli {
namespace {

using testing::minimalWorkbook;
using testing::scratchFolder;
using testing::writeFile;
using testing::writePackage;

// This executable gets a temporary folder of its own, so that what loads leave there shows.
const bool privateTemp = [] {
    // The lambda runs during static initialisation, before main and before any test; the bool
    // exists only to make that call happen.
    std::string folder = scratchFolder("cli_list_test_temp");
    ::ledgerine::testing::setTempFolder(folder);
    return true;
}();

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Both streams are captured around runCli; the Get calls end the capture, so each run needs a
// matching pair of Capture and Get calls.
CliRun run(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = runCli(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return {status, out, err};
}

// The exact error text of a usage error: the program's name, the problem, a newline, then the
// whole usage text.
std::string usageError(const std::string& problem) {
    return "ledgerine-cli: " + problem + "\n" + std::string(usageText);
}

TEST(Cli, VersionHelpAndBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The short form -q is unknown. A --separator at the end lacks its value, while "--separator
    // ;" consumes the ";" and leaves no path. An empty value is refused both as a separate
    // argument and after '='.
    const std::vector<Case> cases = {
        {{"--version"}, 0, "ledgerine 20.08.12\n", ""},
        {{}, 2, "", usageError("no path given")},
        {{"--bogus", "x.xlsx"}, 2, "", usageError("unknown option: --bogus")},
        {{"-q"}, 2, "", usageError("unknown option: -q")},
        {{"--list-sheets"}, 2, "", usageError("no workbook given")},
        {{"--list-sheets", "--quiet", "a.xlsx"},
         2,
         "",
         usageError("--list-sheets takes no options but --sheet and --skip-hidden")},
        {{"--version", "a.xlsx"}, 2, "", usageError("--version stands alone")},
        {{"--help", "--version"}, 2, "", usageError("--help stands alone")},
        {{"--quiet", "--verbose", "a"},
         2,
         "",
         usageError("--quiet and --verbose exclude each other")},
        {{"a", "--separator"}, 2, "", usageError("--separator needs a value")},
        {{"--separator", ";"}, 2, "", usageError("no path given")},
        {{"--separator", "", "a"}, 2, "", usageError("--separator needs a non-empty text")},
        {{"--separator=", "a"}, 2, "", usageError("--separator needs a non-empty text")},
    };
    for (const Case& c : cases) {
        CliRun r = run(c.args);
        // Empty args are shown as (none) to name the case.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }
    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // --help prints the usage text first; whatever follows it is not compared.
    EXPECT_EQ(help.out.rfind(std::string(usageText), 0), 0u);
    EXPECT_EQ(help.err, "");
}

using Overrides = std::vector<std::pair<std::string, std::string>>;

TEST(Cli, ParsesTheConversionOptions) {
    struct Case {
        std::vector<std::string> args;
        Overrides overrides;
        Verbosity verbosity;
        std::vector<std::string> paths;
    };
    // "--separator --" takes "--" as its value, but a bare "--" ends the options, so "--quiet" and
    // "-" after it are paths. The overrides use the settings keys (dateformat, numbers), not the
    // option names.
    const std::vector<Case> cases = {
        {{"a.xlsx"}, {}, Verbosity::Normal, {"a.xlsx"}},
        {{"--separator", ";", "a", "b"}, {{"separator", ";"}}, Verbosity::Normal, {"a", "b"}},
        {{"a", "--separator=\t", "--quiet"}, {{"separator", "\t"}}, Verbosity::Quiet, {"a"}},
        // Typed in a shell, \t stands for a tab.
        {{"--separator", "\\t", "a"}, {{"separator", "\t"}}, Verbosity::Normal, {"a"}},
        {{"--separator", "--", "--verbose", "d"}, {{"separator", "--"}}, Verbosity::Verbose, {"d"}},
        {{"--", "--quiet", "-"}, {}, Verbosity::Normal, {"--quiet", "-"}},
        // The last value of a key wins; each key is overridden once.
        {{"--numbers", "stored", "--date-format=%d.%m.%Y", "--numbers=shortest", "a"},
         {{"dateformat", "%d.%m.%Y"}, {"numbers", "shortest"}},
         Verbosity::Normal,
         {"a"}},
        {{"--time-format", "%H.%M", "a"}, {{"timeformat", "%H.%M"}}, Verbosity::Normal, {"a"}},
    };
    for (const Case& c : cases) {
        ParsedArguments parsed = parseArguments(c.args);
        // options is empty when parsing fails, and problem then holds the reason.
        ASSERT_TRUE(parsed.options) << parsed.problem;
        EXPECT_EQ(parsed.options->mode, Mode::Convert);
        EXPECT_EQ(parsed.options->convert.request.overrides, c.overrides) << c.args[0];
        EXPECT_EQ(parsed.options->convert.verbosity, c.verbosity);
        EXPECT_EQ(parsed.options->convert.paths, c.paths);
    }
    // "--" also lets --list-sheets take a workbook whose name starts with dashes.
    ParsedArguments list = parseArguments({"--list-sheets", "--", "--odd.xlsx"});
    ASSERT_TRUE(list.options);
    EXPECT_EQ(list.options->mode, Mode::ListSheets);
    EXPECT_EQ(list.options->convert.paths, std::vector<std::string>{"--odd.xlsx"});
}

TEST(Cli, ListsSheetsAndReportsErrors) {
    std::string dir = scratchFolder("cli_list");
    const std::string ws = "<worksheet><sheetData/></worksheet>";
    std::string first = base::joinPath(dir, "first.xlsx");
    writePackage(first, minimalWorkbook({{"Sheet1", ws}, {"Sheet2", ws}, {"Sheet3", ws}}));
    std::string second = base::joinPath(dir, "second.xlsx");
    writePackage(second, minimalWorkbook({{"Data", ws}, {"Summary", ws}, {"Notes", ws}}));
    std::string text = base::joinPath(dir, "text.xlsx");
    // A plain text file with an .xlsx name, for the not-a-zip error.
    writeFile(text, "plain text\n");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Gives the expected output when several workbooks are listed: each name is prefixed by its
    // workbook path and a tab. A single workbook gives bare names.
    auto lines = [](const std::string& workbook, const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names)
            out += workbook + "\t" + name + "\n";
        return out;
    };
    // The patterns of repeated --sheet options are combined, and the result follows the workbook's
    // order: S* and ?ata give Data before Summary. Q* matches nothing in first.xlsx, so the run
    // stops there and second.xlsx is never listed. A folder is not accepted as a workbook.
    const std::vector<Case> cases = {
        // The workbook's own order, not the order of the sheet map (Sheet1, Sheet3, Sheet2).
        {{"--list-sheets", first}, 0, "Sheet1\nSheet2\nSheet3\n", ""},
        {{"--list-sheets", first, second},
         0,
         lines(first, {"Sheet1", "Sheet2", "Sheet3"}) + lines(second, {"Data", "Summary", "Notes"}),
         ""},
        {{"--list-sheets", "--", second}, 0, "Data\nSummary\nNotes\n", ""},
        {{"--list-sheets", "--sheet", "S*", "--sheet", "?ata", second}, 0, "Data\nSummary\n", ""},
        {{"--list-sheets", "--sheet", "Q*", first, second},
         1,
         "",
         "ledgerine-cli: " + first + ": no such sheet name: Q* [NotFoundSheetError]\n"},
        {{"--list-sheets", dir},
         1,
         "",
         "ledgerine-cli: No such xlsx file: " + dir + " [NotExistsXlsxFileError]\n"},
        {{"--list-sheets", text},
         1,
         "",
         "ledgerine-cli: [ZIP] Can't open xlsx file: " + text +
             ": Not a zip archive [InvalidXlsxFileError]\n"},
        // The first error ends the listing; what was printed stays.
        {{"--list-sheets", second, text, first},
         1,
         lines(second, {"Data", "Summary", "Notes"}),
         "ledgerine-cli: [ZIP] Can't open xlsx file: " + text +
             ": Not a zip archive [InvalidXlsxFileError]\n"},
    };
    for (const Case& c : cases) {
        CliRun r = run(c.args);
        // args[1] exists in every case and names it in failure messages.
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        // Failed loads as well as finished ones must leave no load folder in the private temporary
        // folder.
        EXPECT_TRUE(testing::loadFoldersLeft().empty()) << c.args[1];
    }
}

} // namespace
} // namespace ledgerine::cli
