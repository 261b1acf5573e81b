// Runs the built ledgerine-cli on workbooks made here and checks its lines, files and status.
#include "base/paths.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "support/run_program.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace ledgerine {
namespace {

// Loads unpack into the temporary folder; this executable (and the program it runs) gets its own.
class PrivateTemp : public ::testing::Environment {
public:
    // gtest calls this once, before the first test of this executable, so every run of the program
    // below already sees the private temporary folder.
    void SetUp() override {
        std::string temp = testing::scratchFolder("cli_convert_temp");
        ::ledgerine::testing::setTempFolder(temp);
    }
};
// Registering from a static initialiser hands the environment to gtest, which owns and deletes it;
// the pointer is kept only so that the call is made.
[[maybe_unused]] ::testing::Environment* const privateTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// Builds a one-row worksheet of inline-string cells in A1, B1 and so on. The column letter is 'A'
// plus the index, so at most 26 cells are meaningful, and each text goes in as it is, so it must
// already be valid XML text. Example: {"a;b", "c"} gives A1 = a;b and B1 = c.
std::string sheetXml(const std::vector<std::string>& row) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData><row r=\"1\">";
    for (size_t c = 0; c < row.size(); ++c)
        xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) +
               "1\" t=\"inlineStr\"><is><t>" + row[c] + "</t></is></c>";
    return xml + "</row></sheetData></worksheet>";
}

// Each entry is a sheet name and its single row; the sheets are passed to minimalWorkbook in the
// order given.
void writeWorkbook(const std::string& path,
                   const std::vector<std::pair<std::string, std::vector<std::string>>>& sheets) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (const auto& [name, row] : sheets)
        parts.emplace_back(name, sheetXml(row));
    // Parent folders are made first so that nested targets such as reports/Sales.xlsx can be
    // written.
    platform::createFolders(base::parentPath(path));
    testing::writePackage(path, testing::minimalWorkbook(parts));
}

using Outcome = testing::ProgramRun;

std::string cliPath() {
    return testing::builtProgram("ledgerine-cli");
}

// The program starts in folder, so relative path arguments and the zz_ output folders resolve
// against it.
Outcome run(const std::string& folder, const std::vector<std::string>& args) {
    return testing::runProgram(folder, cliPath(), args);
}

// Lines of a stream with each "Done! - X - HH:MM:SS" reduced to "Done! - X".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    // Times are stripped before splitting, so the Done lines compare as fixed text.
    std::string rest = testing::withoutTimes(text);
    // Only text ended by a newline becomes a line: a trailing fragment without one is dropped, and
    // empty output gives no lines.
    for (size_t start = 0, end; (end = rest.find('\n', start)) != std::string::npos;
         start = end + 1)
        out.push_back(rest.substr(start, end - start));
    return out;
}

class CliConvert : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests are skipped, not failed, when the program has not been built.
        if (!platform::fileExists(cliPath())) GTEST_SKIP() << "not built: " << cliPath();
        // The root folder is named after the running test, so tests do not see each other's
        // outputs.
        root =
            testing::scratchFolder(std::string("cli_convert_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The cell a;b holds a semicolon so that the separator cases can show when a value gets
        // quoted.
        writeWorkbook(at("Q1.xlsx"), {{"Summary", {"a;b", "c"}}});
        writeWorkbook(at("reports/Sales.xlsx"), {{"S", {"x"}}});
    }
    std::string at(const std::string& relative) const { return base::joinPath(root, relative); }
    std::string root;
};

TEST_F(CliConvert, ConvertsEachPathAndPrintsOneDoneLineEach) {
    Outcome r = run(root, {"Q1.xlsx", "reports"});
    EXPECT_EQ(r.status, 0) << r.err;
    // There is one Done line per path argument, in argument order. A folder's output is named
    // after the folder, and each workbook in it gets a subfolder.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Done! - zz_Q1", "Done! - zz_reports"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing::readFile(at("zz_Q1/Summary.csv")), "a;b,c\n");
    EXPECT_EQ(testing::readFile(at("zz_reports/Sales/S.csv")), "x\n");
    // The settings file is made beside the program when missing.
    EXPECT_TRUE(
        platform::fileExists(base::joinPath(base::parentPath(cliPath()), "ledgerine-config.txt")));
}

TEST_F(CliConvert, OptionsChangeOutputAndLines) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> out;
        std::string csv;
    };
    // With the default comma, a;b is written as it is; with ';' it is quoted; a separator of
    // several characters such as " | " is written whole.
    const Case cases[] = {
        {{"--quiet", "Q1.xlsx"}, {}, "a;b,c\n"},
        {{"--verbose", "Q1.xlsx"},
         {"Wrote " + base::joinPath("zz_Q1", "Summary.csv"), "Done! - zz_Q1"},
         "a;b,c\n"},
        {{"--separator", ";", "Q1.xlsx"}, {"Done! - zz_Q1"}, "\"a;b\";c\n"},
        {{"--separator", " | ", "--quiet", "Q1.xlsx"}, {}, "a;b | c\n"},
    };
    for (const Case& c : cases) {
        // The previous case's output is removed so that a stale Summary.csv cannot pass the check.
        platform::removeTree(at("zz_Q1"));
        Outcome r = run(root, c.args);
        // args[0] names the case in failure messages.
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(lines(r.out), c.out) << c.args[0];
        EXPECT_EQ(testing::readFile(at("zz_Q1/Summary.csv")), c.csv) << c.args[0];
    }
}

// "." has no name to give the output folder; the folder it stands for has.
TEST_F(CliConvert, DotStandsForTheCurrentFolder) {
    // Both arguments name reports when run from there, and each must give the same output.
    for (const std::string& arg : {std::string("."), base::joinPath("sub", "..")}) {
        // sub must exist for sub/.. to resolve.
        platform::createFolders(at("reports/sub"));
        platform::removeTree(at("zz_reports"));
        Outcome r = run(at("reports"), {arg});
        EXPECT_EQ(r.status, 0) << r.err;
        // For these arguments the Done line shows the full output path, not a relative one as for
        // named paths.
        EXPECT_EQ(lines(r.out), std::vector<std::string>{"Done! - " + at("zz_reports")}) << arg;
        EXPECT_EQ(testing::readFile(at("zz_reports/Sales/S.csv")), "x\n") << arg;
    }
}

TEST_F(CliConvert, EmptySeparatorIsBadUsage) {
    // A usage error gives status 2 and an error line followed by the usage text, and nothing is
    // converted.
    Outcome r = run(root, {"--separator=", "Q1.xlsx"});
    EXPECT_EQ(r.status, 2);
    // rfind at position 0 checks only the prefix; the rest of the usage text is not compared.
    EXPECT_EQ(r.err.rfind("ledgerine-cli: --separator needs a non-empty text\nusage: ", 0), 0u)
        << r.err;
    EXPECT_FALSE(platform::folderExists(at("zz_Q1")));
}

TEST_F(CliConvert, MissingPathIsReportedAndOthersStillConverted) {
    // The missing path is reported and the run goes on: the status is 1 although Q1.xlsx is still
    // converted.
    Outcome r = run(root, {"gone.xlsx", "Q1.xlsx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ledgerine-cli: no such file or folder: gone.xlsx\n");
    EXPECT_EQ(lines(r.out), std::vector<std::string>{"Done! - zz_Q1"});
    EXPECT_EQ(testing::readFile(at("zz_Q1/Summary.csv")), "a;b,c\n");
}

TEST_F(CliConvert, ErrorStopsTheRunWithItsLineAndKeepsEarlierFiles) {
    // The sheet name ../evil is rejected as unsafe, with an IOError.
    writeWorkbook(at("Evil.xlsx"), {{"../evil", {"bad"}}});
    testing::writeFile(at("Broken.xlsx"), "no archive at all");
    // reports comes after Evil.xlsx, so the error must end the run before it: Q1's files stay and
    // zz_reports is never made.
    Outcome r = run(root, {"Q1.xlsx", "Evil.xlsx", "reports"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ledgerine-cli: Evil.xlsx: unsafe sheet name: ../evil [IOError]\n");
    EXPECT_EQ(lines(r.out), std::vector<std::string>{"Done! - zz_Q1"});
    EXPECT_EQ(testing::readFile(at("zz_Q1/Summary.csv")), "a;b,c\n");
    EXPECT_FALSE(platform::folderExists(at("zz_reports")));

    r = run(root, {"Broken.xlsx"});
    EXPECT_EQ(r.status, 1);
    // The message for a file that is not an archive is only checked for its shape: the prefix, any
    // text and a bracketed error kind ending in Error.
    EXPECT_TRUE(std::regex_match(r.err, std::regex(R"(^ledgerine-cli: .+ \[\w+Error\]\n$)")))
        << r.err;
    // No Done line is printed for a failed workbook.
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace ledgerine
