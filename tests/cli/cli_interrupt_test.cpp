// SIGTERM sent to ledgerine-cli while it converts: it stops with status 130, removes the load's
// temporary directory and the CSV file it was writing, and keeps the files it had finished.
#include "base/paths.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "support/run_program.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace ledgerine {
namespace {

#ifndef _WIN32

std::string tempFolder;

class PrivateTemp : public ::testing::Environment {
public:
    void SetUp() override {
        tempFolder = testing::scratchFolder("cli_interrupt_temp");
        testing::setTempFolder(tempFolder);
    }
};
[[maybe_unused]] ::testing::Environment* const privateTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// Starts the program in folder with its streams going to files there.
pid_t start(const std::string& folder, const std::vector<std::string>& args) {
    std::string program = testing::builtProgram("ledgerine-cli");
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::string out = base::joinPath(folder, "stdout.txt");
    std::string err = base::joinPath(folder, "stderr.txt");
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(99);
        ::execv(argv[0], argv.data());
        ::_exit(98);
    }
    return pid;
}

// Waits (at most 60 s) until ready() holds; false when the time ran out.
template <class Ready> bool await(Ready&& ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int stopAndWait(pid_t pid) {
    ::kill(pid, SIGTERM);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Folders in the temporary folder: a load's own directory while it runs.
bool loadUnderWay() {
    platform::FolderListing listing(tempFolder);
    platform::FolderEntry entry;
    while (listing.started() && listing.next(entry))
        if (entry.isFolder) return true;
    return false;
}

std::string worksheet(const std::string& rows, const std::string& dimension = "A1") {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<dimension ref=\"" +
           dimension + "\"/><sheetData>" + rows + "</sheetData></worksheet>";
}

std::string oneCell(const std::string& text) {
    return worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
                     "</t></is></c></row>");
}

class CliInterrupt : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::fileExists(testing::builtProgram("ledgerine-cli")))
            GTEST_SKIP() << "not built: ledgerine-cli";
        root =
            testing::scratchFolder(std::string("cli_interrupt_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string at(const std::string& relative) const { return base::joinPath(root, relative); }
    std::string root;
};

TEST_F(CliInterrupt, WhileWritingRemovesThatCsvAndKeepsTheFinishedOnes) {
    // Sheets are written Data, Summary, Notes. Summary's one cell per row sits in the last
    // column, so each of its rows is 16 KB of separators: far more than is written before the
    // signal arrives, from a few kilobytes of input.
    std::string rows;
    for (int r = 1; r <= 40000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) +
                "\"><v>1</v></c></row>";
    testing::writePackage(at("big.xlsx"),
                          testing::minimalWorkbook({{"Data", oneCell("d")},
                                                    {"Summary", worksheet(rows, "A1:XFD40000")},
                                                    {"Notes", oneCell("n")}}));
    pid_t pid = start(root, {"big.xlsx"});
    ASSERT_TRUE(await([&] { return platform::fileExists(at("zz_big/Summary.csv")); }));
    EXPECT_EQ(stopAndWait(pid), 130);
    EXPECT_EQ(testing::readFile(at("stderr.txt")), "ledgerine-cli: interrupted\n");
    EXPECT_EQ(testing::readFile(at("stdout.txt")), "");
    EXPECT_EQ(testing::readFile(at("zz_big/Data.csv")), "d\n");
    EXPECT_FALSE(platform::fileExists(at("zz_big/Summary.csv")));
    EXPECT_FALSE(platform::fileExists(at("zz_big/Notes.csv")));
    EXPECT_FALSE(loadUnderWay());
}

TEST_F(CliInterrupt, WhileLoadingRemovesTheTemporaryDirectory) {
    // Two million rows padded with blanks: a large worksheet part from a small archive.
    const std::string row = "<row>" + std::string(100, ' ') + "</row>";
    std::string rows;
    rows.reserve(row.size() * 2000000);
    for (int r = 0; r < 2000000; ++r)
        rows += row;
    testing::writePackage(at("slow.xlsx"), testing::minimalWorkbook({{"Rows", worksheet(rows)}}));
    rows.clear();
    rows.shrink_to_fit();
    pid_t pid = start(root, {"slow.xlsx"});
    ASSERT_TRUE(await(loadUnderWay));
    EXPECT_EQ(stopAndWait(pid), 130);
    EXPECT_EQ(testing::readFile(at("stderr.txt")), "ledgerine-cli: interrupted\n");
    EXPECT_FALSE(loadUnderWay());
    EXPECT_FALSE(platform::fileExists(at("zz_slow/Rows.csv")));
}

#else

TEST(CliInterrupt, SignalsArePosixOnly) {
    GTEST_SKIP() << "sent as console events on Windows, which a test cannot send to another "
                    "process's console";
}

#endif

} // namespace
} // namespace ledgerine
