// Two instances of ledgerine-cli converting at the same time in a temporary folder that
// another user has prepared against them, the way the old fixed temporary directory could be
// attacked: its name made a link to a folder of the runner's, and its lock file left behind
// and held. Both conversions must succeed, the linked folder stay untouched and nothing of
// theirs be left in the temporary folder.
#include "base/paths.h"
#include "platform/fs.h"
#include "support/package_builder.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ledgerine {
namespace {

using base::joinPath;

std::string temp;

class SharedTemp : public ::testing::Environment {
public:
    void SetUp() override {
        temp = testing::scratchFolder("cli_shared_temp");
        testing::setTempFolder(temp); // the programs run here inherit it
    }
};
[[maybe_unused]] ::testing::Environment* const sharedTemp =
    ::testing::AddGlobalTestEnvironment(new SharedTemp);

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    platform::FolderListing listing(folder);
    platform::FolderEntry e;
    while (listing.next(e))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Every file below root with its bytes, by relative path.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), root).generic_string()] =
                testing::readFile(e.path().string());
    return out;
}

std::string sheetXml(int rows, int salt) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
               "\" t=\"inlineStr\"><is><t>user " + std::to_string(salt) + "</t></is></c><c r=\"B" +
               std::to_string(r) + "\"><v>" + std::to_string(r * salt) + "</v></c></row>";
    return xml + "</sheetData></worksheet>";
}

std::string expectedCsv(int rows, int salt) {
    std::string csv;
    for (int r = 1; r <= rows; ++r)
        csv += "user " + std::to_string(salt) + "," + std::to_string(r * salt) + "\n";
    return csv;
}

TEST(SharedTemporaryFolder, TwoConversionsAtOnceInAFolderPreparedByAnotherUser) {
    const std::string cli = testing::builtProgram("ledgerine-cli");
    if (!platform::fileExists(cli)) GTEST_SKIP() << "not built: " << cli;
    const std::string dir = testing::scratchFolder("cli_shared_temp_users");

    // A folder of the runner's, which the old name now leads to.
    const std::string victim = joinPath(dir, "victim");
    platform::createFolders(joinPath(victim, "xl"));
    testing::writeFile(joinPath(victim, "private.txt"), "mine");
    testing::writeFile(joinPath(joinPath(victim, "xl"), "workbook.xml"), "not to be touched");
    const auto victimBefore = filesBelow(victim);
    std::error_code error;
    std::filesystem::create_directory_symlink(victim, joinPath(temp, "xlsx_ravel_tmp"), error);
    // Where links cannot be made (wine), the rest of the trap is still laid.
    const bool linked = !error;
    const std::string lock = joinPath(temp, "xlsx_ravel_tmp.lock");
    testing::writeFile(lock, "");
#ifdef _WIN32
    // Held open without sharing, as a lock holder would have it.
    HANDLE held = ::CreateFileW(std::filesystem::path(lock).c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    // World-writable and sticky, as a shared temporary folder is; the lock file another user's
    // (0644), and held all the while, which used to make every other run wait for it.
    ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
#endif

    struct User {
        std::string folder;
        int salt;
        testing::ProgramRun run;
    };
    std::vector<User> users = {{joinPath(dir, "alice"), 3, {}}, {joinPath(dir, "bob"), 7, {}}};
    const int rows = 2000;
    std::vector<std::string> args;
    for (User& u : users) {
        platform::createFolders(u.folder);
        testing::writePackage(joinPath(u.folder, "Book.xlsx"),
                              testing::minimalWorkbook({{"A", sheetXml(rows, u.salt)},
                                                        {"B", sheetXml(rows, u.salt + 1)}}));
    }
    // A run that waits for the held lock is cut short rather than hang the suite.
    std::string program = cli;
#ifndef _WIN32
    if (platform::fileExists("/usr/bin/timeout")) {
        program = "/usr/bin/timeout";
        args = {"60", cli};
    }
#endif
    // Each converts its workbook a few times over, so that the two runs overlap.
    for (int i = 0; i < 6; ++i)
        args.push_back("Book.xlsx");
    std::vector<std::thread> runs;
    for (User& u : users)
        runs.emplace_back(
            [&u, &program, &args] { u.run = testing::runProgram(u.folder, program, args); });
    for (std::thread& t : runs)
        t.join();
#ifdef _WIN32
    ::CloseHandle(held);
#else
    ::close(held);
#endif

    for (const User& u : users) {
        SCOPED_TRACE(u.folder);
        EXPECT_EQ(u.run.status, 0) << u.run.err;
        EXPECT_EQ(u.run.err, "");
        // Compared whole, but not printed whole: 2000 lines each.
        EXPECT_TRUE(testing::readFile(joinPath(joinPath(u.folder, "zz_Book"), "A.csv")) ==
                    expectedCsv(rows, u.salt));
        EXPECT_TRUE(testing::readFile(joinPath(joinPath(u.folder, "zz_Book"), "B.csv")) ==
                    expectedCsv(rows, u.salt + 1));
    }
    EXPECT_EQ(filesBelow(victim), victimBefore);
    if (linked) {
        EXPECT_EQ(namesIn(temp),
                  (std::vector<std::string>{"xlsx_ravel_tmp", "xlsx_ravel_tmp.lock"}));
    } else {
        EXPECT_EQ(namesIn(temp), std::vector<std::string>{"xlsx_ravel_tmp.lock"});
    }
    EXPECT_EQ(testing::readFile(lock), "");
}

} // namespace
} // namespace ledgerine
