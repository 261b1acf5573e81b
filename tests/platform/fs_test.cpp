/*
 * Checks the platform file layer on real files in scratch folders. It covers byte-exact writes and
 * reads, sizes, existence, folder creation, tree removal, listing and private temporary folders. A
 * global environment points the system temporary folder at a scratch folder before any test runs,
 * so the PrivateTempFolder tests can list what each folder leaves behind. The link tests skip
 * where symbolic links cannot be made. The permission and deep-tree checks use POSIX calls and run
 * only where _WIN32 is not defined.
 */
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/package_builder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ledgerine::platform {
namespace {

using base::joinPath;
using testing::readFile;
using testing::scratchFolder;
using testing::writeFile;

TEST(FileSystem, WriteReadSizeAndExistence) {
    std::string dir = scratchFolder("fs_basic");
    std::string file = joinPath(dir, "a.bin");
    // Seven bytes holding a CR LF, an embedded NUL and a lone LF; the length constructor keeps the
    // NUL.
    std::string bytes("x\r\ny\0z\n", 7);
    writeFile(file, bytes);
    EXPECT_EQ(readFile(file), bytes); // byte-exact, no newline translation
    EXPECT_EQ(fileSize(file), 7u);
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(folderExists(file));
    EXPECT_TRUE(folderExists(dir));
    EXPECT_FALSE(fileExists(dir));
    // openRead gives null for a folder just as for a missing file.
    EXPECT_EQ(openRead(dir), nullptr);
    EXPECT_EQ(openRead(joinPath(dir, "missing")), nullptr);
}

TEST(FileSystem, SizeOfMissingFileIsOSErrorWithQuotedPath) {
    std::string missing = joinPath(scratchFolder("fs_size"), "no \"such\".xlsx");
    try {
        fileSize(missing);
        FAIL() << "no error";
    } catch (const errors::OSError& e) {
        // The message must carry the path in double quotes, with a backslash before each quote and
        // backslash inside. So the name no "such".xlsx appears as no \"such\".xlsx.
        std::string quoted = "\"";
        for (char c : missing) {
            if (c == '"' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        quoted += "\"";
        EXPECT_NE(e.message().find("Additional info: " + quoted), std::string::npos) << e.message();
    }
}

TEST(FileSystem, CreateFoldersWithParentsAndFileInTheWay) {
    std::string dir = scratchFolder("fs_create");
    std::string deep = joinPath(joinPath(joinPath(dir, "a"), "b"), "c");
    // Every missing parent is made along the way.
    createFolders(deep);
    createFolders(deep); // existing: nothing happens
    EXPECT_TRUE(folderExists(deep));
    std::string file = joinPath(dir, "file");
    writeFile(file, "x");
    // A path under a regular file cannot be made, nor can a folder where the file is. Both give
    // IOError naming the path in single quotes.
    std::string blocked = joinPath(file, "sub");
    try {
        createFolders(blocked);
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "Failed to create '" + blocked + "'");
    }
    try {
        createFolders(file);
        FAIL() << "no error";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "Failed to create '" + file + "'");
    }
}

TEST(FileSystem, RemoveTreeRemovesEverythingAndToleratesAbsence) {
    std::string dir = scratchFolder("fs_remove");
    std::string tree = joinPath(dir, "t");
    createFolders(joinPath(joinPath(tree, "x"), "y"));
    writeFile(joinPath(tree, "f1"), "1");
    writeFile(joinPath(joinPath(joinPath(tree, "x"), "y"), "f2"), "2");
    removeTree(tree);
    EXPECT_FALSE(folderExists(tree));
    removeTree(tree); // already gone: no error
}

TEST(FileSystem, ListingGivesEveryEntryOnceWithKinds) {
    std::string dir = scratchFolder("fs_list");
    createFolders(joinPath(dir, "sub"));
    writeFile(joinPath(dir, "a.xlsx"), "a");
    writeFile(joinPath(dir, "b.csv"), "b");
    // started tells whether the folder opened, and next fills e until entries run out. Names are
    // marked / for folders and @ for reparse points, then sorted, as the listing order is not
    // fixed; no dot entries may appear.
    FolderListing listing(dir);
    ASSERT_TRUE(listing.started());
    std::vector<std::string> names;
    FolderEntry e;
    while (listing.next(e)) {
        names.push_back(e.name + (e.isFolder ? "/" : "") + (e.isReparsePoint ? "@" : ""));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xlsx", "b.csv", "sub/"}));
    // A missing folder fails to start and yields nothing.
    FolderListing missing(joinPath(dir, "nope"));
    EXPECT_FALSE(missing.started());
    EXPECT_FALSE(missing.next(e));
}

// Private temporary folders are made in the system temporary folder, which this executable
// gets for itself so that what is made and left there can be seen.
class PrivateTemp : public ::testing::Environment {
public:
    // Runs once before all tests of this executable.
    void SetUp() override { testing::setTempFolder(scratchFolder("fs_test_temp")); }
};
[[maybe_unused]] ::testing::Environment* const privateTemp =
    ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// Gives the sorted entry names of a folder, or an empty list when it can't be listed.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    FolderListing listing(folder);
    FolderEntry e;
    while (listing.next(e))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrivateTempFolder, FreshUniqueAndOwnedByTheUserAlone) {
    const std::string temp = systemTempFolder();
    // A planted folder of the prefix alone is never taken.
    createFolders(joinPath(temp, "load-"));
    std::vector<std::unique_ptr<PrivateTempFolder>> folders;
    std::set<std::string> paths;
    // Fifty folders made side by side must all differ. Each must sit directly in the temp folder,
    // start with the prefix, have more after it, and start empty.
    for (int i = 0; i < 50; ++i) {
        folders.push_back(std::make_unique<PrivateTempFolder>("load-"));
        const std::string& path = folders.back()->path();
        paths.insert(path);
        EXPECT_EQ(base::parentPath(path), temp);
        std::string name(base::lastComponent(path));
        EXPECT_TRUE(name.starts_with("load-") && name.size() > 5) << name;
        EXPECT_TRUE(folderExists(path));
        EXPECT_TRUE(namesIn(path).empty());
#ifndef _WIN32
        // lstat, not stat, so a link put in place of the folder fails S_ISDIR. The mode must be
        // exactly 0700 with no special bits, and the owner the running user.
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
        EXPECT_EQ(st.st_uid, ::getuid());
#endif
    }
    EXPECT_EQ(paths.size(), 50u);
    // Destroying the objects removes every folder they made; only the planted one is left, and it
    // is removed by hand.
    folders.clear();
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{"load-"});
    removeTree(joinPath(temp, "load-"));
}

TEST(PrivateTempFolder, MissingTemporaryFolderIsMade) {
    const std::string temp = systemTempFolder();
    const std::string deeper = joinPath(joinPath(temp, "not"), "yet");
    // The temp folder is pointed at two levels that don't exist yet; making the private folder
    // must create them.
    testing::setTempFolder(deeper);
    {
        PrivateTempFolder folder("load-");
        EXPECT_EQ(base::parentPath(folder.path()), deeper);
        EXPECT_TRUE(folderExists(folder.path()));
    }
    // The temp setting is restored for later tests before checking that the destroyed folder left
    // its parent empty.
    testing::setTempFolder(temp);
    EXPECT_TRUE(namesIn(deeper).empty());
    removeTree(joinPath(temp, "not"));
}

// Links planted inside, to a folder and to a file outside, at the top and deeper down: removal
// takes the links away and never what they point to.
TEST(PrivateTempFolder, RemovalDoesNotFollowLinks) {
    std::string dir = scratchFolder("fs_private_links");
    std::string outside = joinPath(dir, "outside");
    createFolders(joinPath(outside, "sub"));
    writeFile(joinPath(outside, "keep.txt"), "keep");
    writeFile(joinPath(joinPath(outside, "sub"), "deep.txt"), "deep");
    // Runs once with an explicit remove() and once leaving removal to the destructor.
    for (bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly);
        std::string path;
        {
            PrivateTempFolder folder("load-");
            path = folder.path();
            std::string nested = joinPath(joinPath(path, "xl"), "worksheets");
            createFolders(nested);
            writeFile(joinPath(nested, "sheet1.xml"), "<worksheet/>");
            std::error_code error;
            std::filesystem::create_directory_symlink(outside, joinPath(path, "toFolder"), error);
            // Skips the whole test when the first link can't be made.
            if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
            std::filesystem::create_directory_symlink(outside, joinPath(nested, "deeper"), error);
            std::filesystem::create_symlink(joinPath(outside, "keep.txt"), joinPath(path, "toFile"),
                                            error);
            ASSERT_FALSE(error) << error.message();
            if (explicitly) folder.remove();
        }
        // The folder is gone, and the files under outside, reachable through the links, are
        // untouched.
        EXPECT_FALSE(folderExists(path));
        EXPECT_EQ(readFile(joinPath(outside, "keep.txt")), "keep");
        EXPECT_EQ(readFile(joinPath(joinPath(outside, "sub"), "deep.txt")), "deep");
    }
}

TEST(FileSystem, RemoveTreeDoesNotFollowLinks) {
    std::string dir = scratchFolder("fs_remove_links");
    std::string outside = joinPath(dir, "outside");
    createFolders(outside);
    writeFile(joinPath(outside, "keep.txt"), "keep");
    std::string tree = joinPath(dir, "tree");
    createFolders(joinPath(tree, "a"));
    std::error_code error;
    std::filesystem::create_directory_symlink(outside, joinPath(joinPath(tree, "a"), "link"),
                                              error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    // A link given straight to removeTree must be removed as a link, not emptied.
    std::string rootLink = joinPath(dir, "rootLink");
    std::filesystem::create_directory_symlink(outside, rootLink, error);
    ASSERT_FALSE(error) << error.message();
    removeTree(tree);
    removeTree(rootLink); // a link given as the tree goes as a link
    EXPECT_FALSE(folderExists(tree));
    // symlink_status does not follow the link, so this checks that the link itself is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(rootLink)));
    EXPECT_EQ(readFile(joinPath(outside, "keep.txt")), "keep");
}

#ifndef _WIN32
// Removal goes folder by folder through descriptors, so a tree deeper than any path the system
// takes whole is removed too.
TEST(FileSystem, RemoveTreeBeyondThePathLimit) {
    std::string dir = scratchFolder("fs_remove_deep");
    std::string tree = joinPath(dir, "t");
    createFolders(tree);
    int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'd');
    // Each level is made and entered through openat on its parent's descriptor, never by full
    // path, and also holds a file. 40 names of 200 bytes plus separators give about 8040 bytes.
    for (int level = 0; level < 40; ++level) { // 8000 bytes of path
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0777), 0);
        ::close(::openat(fd, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    // removeTree is given only the short top path.
    removeTree(tree);
    EXPECT_FALSE(folderExists(tree));
}
#endif

} // namespace
} // namespace ledgerine::platform
