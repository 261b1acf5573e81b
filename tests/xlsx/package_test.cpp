/*
 * Checks the xlsx package layer. extractEntries and extractXml unpack zip entries into a folder,
 * partPath maps part names onto paths, and withExtractedPackage makes a LoadSession for one load
 * and removes its directory afterwards. Packages come from the support builder or straight from
 * libzip and are then damaged or patched byte by byte to reach error paths. Lazy-unpacking tests
 * read each part as openPart, read to the end, then settle, under every inflater the build has and
 * with or without unpackAhead. Most tests end by asserting that loadFoldersLeft is empty.
 */
#include "xlsx/package.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zip.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/package_builder.h"

namespace ledgerine::xlsx {
namespace {

using testing::Damage;
using testing::damageEntry;
using testing::loadFoldersLeft;
using testing::PackageEntries;
using testing::readFile;
using testing::scratchFolder;
using testing::writeFile;
using testing::writePackage;

// Loads make their directories in the temporary folder, which this executable gets for itself,
// so that what is left there can be checked.
const bool privateTemp = [] {
    // The initializer of this namespace-scope constant runs before main, so the scratch folder is
    // set as the temporary folder before any test starts.
    std::string folder = scratchFolder("package_test_temp");
    ::ledgerine::testing::setTempFolder(folder);
    // The value is never read; the constant exists only to run the lambda once.
    return true;
}();

// A short alias so path building in the tests stays readable.
std::string join(const std::string& a, const std::string& b) {
    return base::joinPath(a, b);
}

// Every file and folder beneath root, relative, "/"-separated, folders ending in "/", sorted.
void listTree(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    // rel is empty only for the root call. Each folder is pushed and then descended, so out holds
    // listing order until tree sorts it.
    platform::FolderListing listing(rel.empty() ? root : join(root, rel));
    platform::FolderEntry entry;
    while (listing.next(entry)) {
        std::string path = rel.empty() ? entry.name : rel + "/" + entry.name;
        if (entry.isFolder) {
            out.push_back(path + "/");
            listTree(root, path, out);
        } else {
            out.push_back(path);
        }
    }
}
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> out;
    listTree(root, "", out);
    // Sorting makes the result independent of the order the file system lists entries in.
    std::sort(out.begin(), out.end());
    return out;
}

void unpack(const std::string& package, const std::string& destination) {
    PackageArchive archive;
    // ASSERT returns only from this void helper; the calling test carries on and fails on its own
    // checks.
    ASSERT_TRUE(openArchive(archive, package, ArchiveMode::Read));
    extractEntries(archive, destination);
    closeArchive(archive);
}

// Writes a package with one stored (uncompressed) entry, so its header fields sit at known
// offsets and can be altered by the tests.
std::string storedPackage(const std::string& path, const std::string& name,
                          const std::string& bytes) {
    int error = 0;
    // ZIP_TRUNCATE replaces any package left at the path by an earlier case.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    // With freep 0, libzip neither copies nor frees the buffer, and it reads the data only at
    // zip_close, so bytes must stay alive until then, which it does.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), src, 0);
    EXPECT_GE(index, 0);
    // ZIP_CM_STORE keeps the data uncompressed, so the entry's data and header fields sit where
    // the tests expect them.
    EXPECT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    EXPECT_EQ(zip_close(z), 0);
    // Returns the bytes as written, for the caller to patch and write back.
    return readFile(path);
}

// Overwrites a 16- or 32-bit field of the local header (at localOffset) and of the central
// directory header (at centralOffset) of the package's only entry.
void patchHeaders(std::string& bytes, size_t localOffset, size_t centralOffset, uint32_t value,
                  size_t width) {
    // The central directory header is found by its signature, while localOffset counts from byte
    // 0, where the only entry's local header begins.
    size_t central = bytes.find(std::string("PK\x01\x02", 4));
    // Fields are written least significant byte first, as ZIP stores them: 77 with width 2 becomes
    // 0x4D then 0x00.
    ASSERT_NE(central, std::string::npos);
    for (size_t at : {localOffset, central + centralOffset})
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The inflaters this build has: the library's always, the fast one where it was built in.
std::vector<Inflater> inflaters() {
    // Library is always listed, so every damage test runs at least once even without the fast
    // inflater.
    std::vector<Inflater> out{Inflater::Library};
    if (fastInflaterBuilt()) out.push_back(Inflater::Fast);
    return out;
}

// Chooses an inflater for one scope.
struct UsingInflater {
    // Sets the chosen inflater for the life of the object.
    explicit UsingInflater(Inflater inflater) { setInflater(inflater); }
    // Restores Fast on scope exit, so a loop iteration using Library does not carry that choice
    // into later tests.
    ~UsingInflater() { setInflater(Inflater::Fast); }
};

std::string readAll(platform::File& file) {
    std::string out;
    char buffer[3000]; // not a divisor of the pieces the unpacking writes
    for (;;) {
        // A count of zero or below ends the loop with what was read so far.
        int64_t n = file.read(buffer, sizeof buffer);
        if (n <= 0) return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// A part's bytes as its reader sees them: opened, read to the end, settled.
std::string readPart(LoadSession& session, const std::string& part) {
    // Follows the order the lazy-unpacking tests use for every part: open, read until read returns
    // nothing, then settle.
    std::unique_ptr<platform::File> file = session.openPart(part);
    std::string bytes = readAll(*file);
    session.settle(part);
    return bytes;
}

// Text that deflates well but not trivially, of about n bytes.
std::string worksheetText(size_t n) {
    // Each row carries a value that varies from row to row, so the text compresses without
    // collapsing into repeats.
    std::string out = "<worksheet><sheetData>";
    // The loop stops at the first row that brings the size to n or more, so the result runs a
    // little past n, plus the closing tags.
    for (uint64_t r = 1; out.size() < n; ++r)
        out += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
               std::to_string(r * 2654435761u % 1000003) + "</v></c></row>";
    return out + "</sheetData></worksheet>";
}

// A folder path counts as missing, like a nonexistent file, while an existing file that is not an
// archive is invalid. In all three cases the constructor throws before any load folder exists.
TEST(LoadSession, MissingFileOrNoArchiveMakesNoDirectory) {
    std::string dir = scratchFolder("session_no_workbook");
    std::string text = join(dir, "notes.xlsx");
    writeFile(text, "just some text, not an archive\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir, "No such xlsx file: " + dir + " [NotExistsXlsxFileError]"},
        {join(dir, "missing.xlsx"),
         "No such xlsx file: " + join(dir, "missing.xlsx") + " [NotExistsXlsxFileError]"},
        {text, "[ZIP] Can't open xlsx file: " + text + " [InvalidXlsxFileError]"},
    };
    for (const auto& [path, report] : cases) {
        try {
            // Construction alone opens the package, so reaching the next line means no error was
            // thrown.
            LoadSession session(path);
            ADD_FAILURE() << path;
        } catch (const errors::XlsxError& e) {
            EXPECT_EQ(e.report(), report);
        }
        // The check runs after every case, so a failed open that still made its directory is
        // caught.
        EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{}) << path;
    }
}

TEST(ExtractXml, UnpacksIntoTheDestination) {
    std::string dir = scratchFolder("extract_destination");
    std::string path = join(dir, "book.xlsx");
    writePackage(path, {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
    // D does not exist beforehand, so extraction creates it along with the xl folder beneath it.
    extractXml(path, join(dir, "D"));
    EXPECT_EQ(tree(join(dir, "D")),
              (std::vector<std::string>{"[Content_Types].xml", "xl/", "xl/workbook.xml"}));
}

TEST(ExtractEntries, WritesEveryEntryCreatingFolders) {
    std::string dir = scratchFolder("extract_entries");
    std::string package = join(dir, "book.xlsx");
    std::string big(20000, 'x'); // more than one copy buffer
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    // "xl/media/" ends in "/", so it is a folder entry and becomes an empty folder. The empty
    // xl/empty.xml becomes a zero-byte file.
    writePackage(package, {{"[Content_Types].xml", "<Types/>"},
                           {"xl/workbook.xml", "<workbook/>"},
                           {"xl/worksheets/sheet1.xml", big},
                           {"xl/media/", ""},
                           {"xl/empty.xml", ""},
                           {"docProps/app.xml", "a\r\nb\n"}});
    std::string dest = join(dir, "D");
    unpack(package, dest);
    EXPECT_EQ(tree(dest),
              (std::vector<std::string>{"[Content_Types].xml", "docProps/", "docProps/app.xml",
                                        "xl/", "xl/empty.xml", "xl/media/", "xl/workbook.xml",
                                        "xl/worksheets/", "xl/worksheets/sheet1.xml"}));
    EXPECT_EQ(readFile(join(dest, "xl/worksheets/sheet1.xml")), big);
    EXPECT_EQ(readFile(join(dest, "xl/workbook.xml")), "<workbook/>");
    EXPECT_EQ(readFile(join(dest, "docProps/app.xml")), "a\r\nb\n"); // byte for byte
    // The empty entry is written as a file of size 0, not skipped.
    EXPECT_EQ(platform::fileSize(join(dest, "xl/empty.xml")), 0u);
}

// A zero-byte file opens as an archive with no entries, rather than as an invalid one.
TEST(ExtractEntries, ZeroLengthFileIsAnArchiveWithoutEntries) {
    std::string dir = scratchFolder("extract_zero");
    std::string package = join(dir, "empty.xlsx");
    writeFile(package, "");
    std::string dest = join(dir, "D/sub");
    unpack(package, dest);
    // The destination, with its intermediate D folder, is created even though nothing is written
    // into it.
    EXPECT_TRUE(platform::folderExists(dest));
    EXPECT_TRUE(tree(dest).empty());
}

TEST(ExtractEntries, OverwritesSameNamesAndKeepsOtherFiles) {
    std::string dir = scratchFolder("extract_overwrite");
    std::string dest = join(dir, "D");
    platform::createFolders(join(dest, "xl"));
    writeFile(join(dest, "xl/workbook.xml"), "old and longer content");
    writeFile(join(dest, "other.txt"), "stays");
    std::string package = join(dir, "book.xlsx");
    writePackage(package, {{"xl/workbook.xml", "new"}});
    unpack(package, dest);
    // Writing truncates the old file, so none of the longer old content is left after "new".
    EXPECT_EQ(readFile(join(dest, "xl/workbook.xml")), "new");
    EXPECT_EQ(readFile(join(dest, "other.txt")), "stays");
}

// Each case pairs one suspect name with ok.xml, so a skipped name must not stop extraction of the
// rest.
TEST(ExtractEntries, NamesThatWouldLeaveTheDestinationAreNotWritten) {
    std::string dir = scratchFolder("extract_unsafe");
    std::string outsideAbs = join(dir, "abs.xml");
    struct Case {
        std::string name;
        std::vector<std::string> expected; // the tree of D besides ok.xml
    };
    // Refused: any ".." component, even in "a/../b.xml", which would stay inside; absolute,
    // drive-qualified and UNC names; a name that is only "." or "./"; and components of only dots,
    // even with a trailing space (".. ", "..."). Written: names with "." or empty components, and
    // names merely starting with dots ("..b.xml"). Backslashes count as separators, so "x\\y.xml"
    // lands in folder x.
    const std::vector<Case> cases = {
        {"../../x.xml", {}},
        {"../x.xml", {}},
        {"a/../../x.xml", {}},
        {"a/../b.xml", {}},
        {"..", {}},
        {"../evil/", {}},
        {".. /x.xml", {}},
        {"a/.../x.xml", {}},
        {outsideAbs, {}},
        {"/x.xml", {}},
        {"\\x.xml", {}},
        {"\\\\server\\share\\x.xml", {}},
        {"C:x.xml", {}},
        {"c:/x.xml", {}},
        {"./", {}},
        {".", {}},
        // Names that stay inside are written.
        {"a/./b.xml", {"a/", "a/b.xml"}},
        {"x\\y.xml", {"x/", "x/y.xml"}},
        {"a/..b.xml", {"a/", "a/..b.xml"}},
        {"a//b.xml", {"a/", "a/b.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The work folder is emptied before each case.
        std::string work = join(dir, "w");
        platform::removeTree(work);
        // D sits two levels below work, so a name that climbs one or two levels lands inside work
        // and is caught by the loop below.
        std::string dest = join(work, "a/b/D");
        std::string package = join(dir, "unsafe.xlsx");
        // The same package path is rewritten for every case.
        writePackage(package, {{c.name, "bad"}, {"ok.xml", "ok"}});
        unpack(package, dest);
        // ok.xml is always expected, so each case's tree is its own expectation plus that file.
        std::vector<std::string> expected = c.expected;
        expected.push_back("ok.xml");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree(dest), expected);
        // Nothing beside the destination or above it.
        for (const std::string& p : tree(work))
            EXPECT_TRUE(p == "a/" || p == "a/b/" || p.rfind("a/b/D/", 0) == 0) << p;
        // Absolute names must not reach their real location either, nor a climbing name reach the
        // scratch folder itself.
        EXPECT_FALSE(platform::fileExists(outsideAbs));
        EXPECT_FALSE(platform::fileExists(join(dir, "x.xml")));
    }
}

// A damaged entry used to end quietly where the damage was found: the part kept whatever had
// been inflated, garbage included, and the workbook was converted as if nothing had happened.
TEST(ExtractEntries, DamagedEntryIsAnError) {
    // 400 rows of varying values give deflated data long enough to damage in its middle.
    std::string dir = scratchFolder("extract_damaged");
    std::string rows;
    for (int r = 1; r <= 400; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r * 7919 % 10007) + "</v></c></row>";
    const std::string sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    const std::string name = "xl/worksheets/sheet1.xml";
    // One kind of damage, and whether the entry was stored or deflated when written.
    struct Case {
        std::string what;
        Damage damage;
        bool stored; // the entry's data stored as it is rather than deflated
    };
    // Both data and checksum damage are tried on stored and deflated entries. Size damage is tried
    // on deflated data only.
    const std::vector<Case> cases = {
        {"flipped deflate data", Damage::FlippedData, false},
        {"wrong CRC-32 of deflated data", Damage::WrongCrc, false},
        {"wrong CRC-32 of stored data", Damage::WrongCrc, true},
        {"flipped stored data", Damage::FlippedData, true},
        {"size longer than the deflated data", Damage::LongerSize, false},
        {"size shorter than the deflated data", Damage::ShorterSize, false},
    };
    for (const Case& c : cases)
        for (Inflater inflater : inflaters()) {
            UsingInflater use(inflater);
            SCOPED_TRACE(c.what + (inflater == Inflater::Fast ? " (fast)" : " (library)"));
            std::string package = join(dir, "damaged.xlsx");
            // Stored cases go through storedPackage; deflated ones through writePackage, whose
            // file is then read back so both branches yield the bytes to damage.
            std::string bytes = c.stored ? storedPackage(package, name, sheet) : [&] {
                writePackage(package, {{"[Content_Types].xml", "<Types/>"}, {name, sheet}});
                return readFile(package);
            }();
            // The damage is applied in memory, and the file is rewritten from the damaged bytes.
            damageEntry(bytes, name, c.damage);
            writeFile(package, bytes);
            std::string dest = join(dir, "D");
            // The destination is cleared so a case cannot see files a previous case wrote.
            platform::removeTree(dest);
            PackageArchive archive;
            // Opening still succeeds, since the damage lies in one entry and shows only when that
            // entry is read.
            ASSERT_TRUE(openArchive(archive, package, ArchiveMode::Read));
            try {
                extractEntries(archive, dest);
                ADD_FAILURE() << "no error";
            } catch (const errors::InvalidXlsxFileError& e) {
                // The same message is expected for every kind of damage and either inflater, and
                // it names the entry.
                EXPECT_EQ(e.message(), "[ZIP] Can't read entry: " + name);
            }
        }
}

// Changes an entry's compression method to one no reader knows, in both of its headers, so the
// entry can be found but not read.
TEST(ExtractEntries, EntryWithUnsupportedCompressionCannotBeRead) {
    std::string dir = scratchFolder("extract_method");
    std::string package = join(dir, "method.xlsx");
    std::string bytes = storedPackage(package, "xl/styles.xml", "<styleSheet/>");
    // The method field is at offset 8 of the local header and 10 of the central one; 77 is not a
    // method any inflater here handles.
    patchHeaders(bytes, 8, 10, 77, 2); // the compression method fields: no such method
    writeFile(package, bytes);
    std::string dest = join(dir, "D");
    PackageArchive archive;
    ASSERT_TRUE(openArchive(archive, package, ArchiveMode::Read));
    try {
        extractEntries(archive, dest);
        FAIL();
    } catch (const errors::InvalidXlsxFileError& e) {
        EXPECT_EQ(e.report(), "[ZIP] Can't read entry: xl/styles.xml [InvalidXlsxFileError]");
    }
    // The failing entry leaves no file behind, not even a partial one.
    EXPECT_FALSE(platform::fileExists(join(dest, "xl/styles.xml")));
}

TEST(ExtractEntries, EncryptedEntryCannotBeRead) {
    // libzip reports here whether it can write AES-256 entries; without that the package cannot be
    // built.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        GTEST_SKIP() << "libzip built without encryption";
    std::string dir = scratchFolder("extract_encrypted");
    std::string package = join(dir, "secret.xlsx");
    static const char content[] = "<sst/>";
    int error = 0;
    zip_t* z = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // sizeof content - 1 leaves out the array's terminating NUL.
    zip_source_t* src = zip_source_buffer(z, content, sizeof content - 1, 0);
    zip_int64_t index = zip_file_add(z, "xl/sharedStrings.xml", src, 0);
    ASSERT_GE(index, 0);
    // The entry is encrypted, and extractEntries takes no password, so it cannot read the entry.
    ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "pw"),
              0);
    ASSERT_EQ(zip_close(z), 0);
    PackageArchive archive;
    ASSERT_TRUE(openArchive(archive, package, ArchiveMode::Read));
    try {
        extractEntries(archive, join(dir, "D"));
        FAIL();
    } catch (const errors::InvalidXlsxFileError& e) {
        EXPECT_EQ(e.message(), "[ZIP] Can't read entry: xl/sharedStrings.xml");
    }
}

// The file entry "xl" is extracted first, so the folder that "xl/workbook.xml" needs cannot be
// created.
TEST(ExtractEntries, FileInTheWayOfAFolder) {
    std::string dir = scratchFolder("extract_in_the_way");
    std::string package = join(dir, "book.xlsx");
    writePackage(package, {{"xl", "a file"}, {"xl/workbook.xml", "<workbook/>"}});
    std::string dest = join(dir, "D");
    PackageArchive archive;
    ASSERT_TRUE(openArchive(archive, package, ArchiveMode::Read));
    try {
        extractEntries(archive, dest);
        FAIL();
    } catch (const errors::IOError& e) {
        // This is an IOError naming the folder path, not the zip-level InvalidXlsxFileError.
        EXPECT_EQ(e.message(), "Failed to create '" + join(dest, "xl") + "'");
    }
}

TEST(PartPath, JoinsBeneathTheDirectory) {
    // d is built with join, so the expected paths use the platform's separator throughout.
    const std::string d = join("T", "tmp");
    struct Case {
        std::string part;
        std::string expected;
    };
    // A leading separator is dropped and backslashes separate. "." and empty components vanish.
    // ".." climbs no higher than the directory: /xl/../../../etc/passwd comes back to d and stays
    // there, giving d/etc/passwd.
    const std::vector<Case> cases = {
        {"/xl/workbook.xml", join(join(d, "xl"), "workbook.xml")},
        {"xl/workbook.xml", join(join(d, "xl"), "workbook.xml")},
        {"\\xl\\styles.xml", join(join(d, "xl"), "styles.xml")},
        {"[Content_Types].xml", join(d, "[Content_Types].xml")},
        {"/xl/../../../etc/passwd", join(join(d, "etc"), "passwd")},
        {"/xl/./worksheets//sheet1.xml", join(join(join(d, "xl"), "worksheets"), "sheet1.xml")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(partPath(d, c.part), c.expected) << c.part;
}

TEST(LoadSession, EveryLoadUnpacksIntoAFreshDirectoryOfItsOwn) {
    std::string dir = scratchFolder("session_fresh");
    std::string first = join(dir, "first.xlsx");
    std::string second = join(dir, "second.xlsx");
    writePackage(first, {{"xl/workbook.xml", "<workbook/>"}});
    writePackage(second, {{"xl/styles.xml", "<styleSheet/>"}});
    std::string outer;
    std::string inner;
    // Two loads at once, as two instances of the program would run them.
    withExtractedPackage(first, [&](LoadSession& a) {
        outer = a.directory();
        // Only opened parts are unpacked, so each tree below holds exactly the one part opened.
        a.openPart("/xl/workbook.xml");
        withExtractedPackage(second, [&](LoadSession& b) {
            inner = b.directory();
            b.openPart("/xl/styles.xml");
            EXPECT_EQ(tree(outer), (std::vector<std::string>{"xl/", "xl/workbook.xml"}));
            EXPECT_EQ(tree(inner), (std::vector<std::string>{"xl/", "xl/styles.xml"}));
            // Both load directories exist while the inner callback runs.
            EXPECT_EQ(loadFoldersLeft().size(), 2u);
        });
        // The inner directory is gone as soon as its withExtractedPackage returns, while the outer
        // one is untouched.
        EXPECT_FALSE(platform::folderExists(inner));
        EXPECT_EQ(tree(outer), (std::vector<std::string>{"xl/", "xl/workbook.xml"}));
    });
    EXPECT_NE(outer, inner);
    for (const std::string& d : {outer, inner}) {
        // Both directories sit directly in the temporary folder, side by side.
        EXPECT_EQ(base::parentPath(d), platform::systemTempFolder());
        // Each name starts with a fixed prefix followed by a part unique to the load.
        EXPECT_TRUE(std::string(base::lastComponent(d)).starts_with("xlsx_ravel_tmp-")) << d;
    }
    EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
}

// Another user of a shared temporary folder could make the old fixed name a link to a folder
// of the runner's and leave a lock file the runner cannot open. Neither is used or touched.
TEST(LoadSession, FixedNamesPlantedInTheTemporaryFolderAreNotUsed) {
    // A planted link to a victim folder, and a lock file, both at the fixed names a load must
    // avoid.
    std::string dir = scratchFolder("session_planted");
    std::string path = join(dir, "book.xlsx");
    writePackage(path, {{"xl/workbook.xml", "<workbook/>"}});
    std::string victim = join(dir, "victim");
    platform::createFolders(join(victim, "xl"));
    writeFile(join(victim, "xl/keep.xml"), "keep");
    std::string temp = platform::systemTempFolder();
    std::error_code error;
    // The link points at a folder the test owns. Where links cannot be made, the test is skipped.
    std::filesystem::create_directory_symlink(victim, join(temp, "xlsx_ravel_tmp"), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    writeFile(join(temp, "xlsx_ravel_tmp.lock"), "");
#ifndef _WIN32
    // For an ordinary user, a read-only lock cannot be opened for writing, so a load that still
    // wanted it would fail here.
    ASSERT_EQ(::chmod(join(temp, "xlsx_ravel_tmp.lock").c_str(), 0444), 0);
#endif
    std::vector<std::string> seen = withExtractedPackage(path, [](LoadSession& session) {
        session.openPart("xl/workbook.xml");
        return tree(session.directory());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"xl/", "xl/workbook.xml"}));
    EXPECT_EQ(tree(victim), (std::vector<std::string>{"xl/", "xl/keep.xml"}));
    EXPECT_EQ(readFile(join(temp, "xlsx_ravel_tmp.lock")), "");
    EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
    // std::filesystem::remove on a symbolic link removes the link and leaves the victim folder
    // alone.
    std::filesystem::remove(join(temp, "xlsx_ravel_tmp"));
    platform::removeTree(join(temp, "xlsx_ravel_tmp.lock"));
}

TEST(LoadSession, ReturnsTheResultAndRemovesTheDirectory) {
    std::string path = join(scratchFolder("session_ok"), "book.xlsx");
    writePackage(path, {{"xl/workbook.xml", "<workbook/>"}});
    // withExtractedPackage returns whatever the callback returns, here the tree it saw before
    // removal.
    std::vector<std::string> seen = withExtractedPackage(path, [](LoadSession& session) {
        session.openPart("/xl/workbook.xml");
        return tree(session.directory());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"xl/", "xl/workbook.xml"}));
    EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
}

TEST(LoadSession, ErrorsPassOnAfterTheDirectoryIsRemoved) {
    std::string path = join(scratchFolder("session_error"), "book.xlsx");
    writePackage(path, {{"xl/workbook.xml", "<workbook/>"}});
    // The ValueError thrown by the callback passes through with its own type.
    EXPECT_THROW(withExtractedPackage(path,
                                      [](LoadSession&) -> int {
                                          // The callback declares int as its result type, so
                                          // withExtractedPackage has a result type even though the
                                          // body only throws.
                                          throw errors::ValueError("cannot interpret as a bool: t");
                                      }),
                 errors::ValueError);
    EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
}

TEST(LoadSession, UnpackingErrorLeavesNoDirectory) {
    std::string dir = scratchFolder("session_unpack_error");
    std::string method = join(dir, "method.xlsx");
    std::string bytes = storedPackage(method, "xl/styles.xml", "<styleSheet/>");
    // The unreadable compression method, as in the extraction test above.
    patchHeaders(bytes, 8, 10, 77, 2);
    writeFile(method, bytes);
    std::string crc = join(dir, "crc.xlsx");
    bytes = storedPackage(crc, "xl/styles.xml", "<workbook>abc</workbook>");
    // Offset 14 of the local header and 16 of the central one hold the entry's CRC-32; a wrong
    // value makes the read fail its check.
    patchHeaders(bytes, 14, 16, 0x12345678u, 4);
    writeFile(crc, bytes);
    // Both packages fail inside openPart, during the callback, and must still leave no load
    // folder.
    for (const std::string& package : {method, crc}) {
        try {
            withExtractedPackage(package,
                                 [&](LoadSession& session) { session.openPart("/xl/styles.xml"); });
            ADD_FAILURE() << "no error";
        } catch (const errors::InvalidXlsxFileError& e) {
            EXPECT_EQ(e.message(), "[ZIP] Can't read entry: xl/styles.xml");
        }
        EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{}) << package;
    }
}

TEST(LazyUnpack, EntriesNoReaderOpensAreNeverTouched) {
    std::string dir = scratchFolder("lazy_untouched");
    std::string path = join(dir, "book.xlsx");
    // Varying bytes, so that flipping data in the middle of the entry makes it unreadable.
    std::string picture(5000, '\0');
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7919 % 251);
    // A name no file system keeps (a component of 300 bytes) and a damaged picture: neither is
    // read, so neither fails the load or reaches the disk.
    const std::string longName = "xl/media/" + std::string(300, 'n') + ".png";
    writePackage(path, {{"[Content_Types].xml", "<Types/>"},
                        {"xl/workbook.xml", "<workbook/>"},
                        {"xl/media/image1.png", picture},
                        {longName, "x"}});
    std::string bytes = readFile(path);
    // The picture is damaged after writing, so the package opens but this entry fails if read.
    damageEntry(bytes, "xl/media/image1.png", Damage::FlippedData);
    writeFile(path, bytes);
    for (Inflater inflater : inflaters()) {
        UsingInflater use(inflater);
        std::vector<std::string> seen = withExtractedPackage(path, [](LoadSession& session) {
            // holds finds the entry without unpacking it, so the damaged data is never touched.
            EXPECT_TRUE(session.holds("/xl/media/image1.png"));
            EXPECT_EQ(readPart(session, "/xl/workbook.xml"), "<workbook/>");
            return tree(session.directory());
        });
        // Only the part that was read reaches the disk.
        EXPECT_EQ(seen, (std::vector<std::string>{"xl/", "xl/workbook.xml"}));
        // Read, the damaged entry is an error, as before.
        try {
            withExtractedPackage(
                path, [](LoadSession& session) { readPart(session, "/xl/media/image1.png"); });
            ADD_FAILURE() << "no error";
        } catch (const errors::InvalidXlsxFileError& e) {
            EXPECT_EQ(e.message(), "[ZIP] Can't read entry: xl/media/image1.png");
        }
    }
    EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
}

// Parts map to entries through the path extraction would have written them to.
TEST(LazyUnpack, APartFindsTheEntryThatWouldHaveBeenItsFile) {
    std::string dir = scratchFolder("lazy_names");
    std::string path = join(dir, "book.xlsx");
    // Both "xl/a.xml" and "xl//a.xml" map to xl/a.xml. "./xl/b.xml" maps to xl/b.xml. "../c.xml"
    // is refused, and "xl/folder/" is a folder, not a part.
    writePackage(path, {{"xl/a.xml", "first"},
                        {"xl//a.xml", "second"}, // the same file: written later, it won
                        {"./xl/b.xml", "b"},
                        {"../c.xml", "outside"},
                        {"xl/folder/", ""}});
    withExtractedPackage(path, [&](LoadSession& session) {
        EXPECT_EQ(readPart(session, "/xl/a.xml"), "second");
        // Part names are normalized too, so this reaches the entry "./xl/b.xml".
        EXPECT_EQ(readPart(session, "xl/./sub/../b.xml"), "b");
        // The entry "../c.xml" would never have been extracted, so no part maps to it.
        EXPECT_FALSE(session.holds("/c.xml"));
        EXPECT_FALSE(session.holds("/xl/folder"));
        // "/../c.xml" normalizes to "/c.xml", which does not exist either.
        for (const std::string part : {"/c.xml", "/../c.xml", "/xl/missing.xml"}) {
            try {
                session.openPart(part);
                ADD_FAILURE() << part;
            } catch (const errors::IOError& e) {
                // The error names the path the part would have, taken from partFile.
                EXPECT_EQ(e.message(), "Unable to read file: " + session.partFile(part));
            }
        }
    });
}

// Both inflaters, and a part read while it is being unpacked ahead, give the entry's bytes
// exactly: empty, small, several pieces long, stored as it is.
TEST(LazyUnpack, EveryWayOfReadingGivesTheSameBytes) {
    std::string dir = scratchFolder("lazy_same_bytes");
    std::string path = join(dir, "book.xlsx");
    // About 2.2 MB, so the large part spans several pieces of unpacking and reading.
    const std::string large = worksheetText(2200000);
    writePackage(path,
                 {{"xl/empty.xml", ""}, {"xl/small.xml", "<a>\r\n</a>"}, {"xl/large.xml", large}});
    std::string stored = join(dir, "stored.xlsx");
    storedPackage(stored, "xl/large.xml", large);
    for (Inflater inflater : inflaters()) {
        UsingInflater use(inflater);
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(inflater)) + (ahead ? " ahead" : ""));
            withExtractedPackage(path, [&](LoadSession& session) {
                // unpackAhead takes part names with the leading "/", as openPart does, and accepts
                // several at once.
                if (ahead) session.unpackAhead({"/xl/large.xml", "/xl/empty.xml", "/xl/small.xml"});
                EXPECT_EQ(readPart(session, "/xl/large.xml"), large);
                EXPECT_EQ(readPart(session, "/xl/empty.xml"), "");
                EXPECT_EQ(readPart(session, "/xl/small.xml"), "<a>\r\n</a>");
                // partSize gives the uncompressed size after the part has been read.
                EXPECT_EQ(session.partSize("/xl/large.xml"), large.size());
            });
            // The stored package runs the same read through the path that copies data without
            // inflating it.
            withExtractedPackage(stored, [&](LoadSession& session) {
                if (ahead) session.unpackAhead({"/xl/large.xml"});
                EXPECT_EQ(readPart(session, "/xl/large.xml"), large);
            });
        }
    }
}

// The damage of a part read ahead is reported as such, whether the reader meets it while
// following the unpacking or has stopped reading before it was found.
TEST(LazyUnpack, DamageIsTheSameErrorForEveryInflaterAndWay) {
    // Each kind of damage is written into a fresh package, then read under every inflater in three
    // ways.
    std::string dir = scratchFolder("lazy_damage");
    const std::string name = "xl/worksheets/sheet1.xml";
    const std::string sheet = worksheetText(1200000);
    for (Damage damage :
         {Damage::FlippedData, Damage::WrongCrc, Damage::LongerSize, Damage::ShorterSize}) {
        std::string path = join(dir, "damaged.xlsx");
        writePackage(path, {{"[Content_Types].xml", "<Types/>"}, {name, sheet}});
        std::string bytes = readFile(path);
        damageEntry(bytes, name, damage);
        writeFile(path, bytes);
        for (Inflater inflater : inflaters()) {
            UsingInflater use(inflater);
            // Way 0 reads the part on demand. Way 1 unpacks it ahead and reads it all. Way 2
            // unpacks it ahead but reads only 100 bytes before settling.
            for (int way = 0; way < 3; ++way) {
                SCOPED_TRACE(std::to_string(static_cast<int>(damage)) + " " +
                             std::to_string(static_cast<int>(inflater)) + " " +
                             std::to_string(way));
                try {
                    withExtractedPackage(path, [&](LoadSession& session) {
                        if (way > 0) session.unpackAhead({"/" + name});
                        std::unique_ptr<platform::File> file = session.openPart("/" + name);
                        if (way < 2) {
                            readAll(*file);
                        } else {
                            char first[100];
                            file->read(first, sizeof first); // the reader stops early
                        }
                        // settle comes after the last read. In way 2 the reader never reaches the
                        // damage, so the error must still surface by the end of the load.
                        session.settle("/" + name);
                    });
                    ADD_FAILURE() << "no error";
                } catch (const errors::InvalidXlsxFileError& e) {
                    EXPECT_EQ(e.message(), "[ZIP] Can't read entry: " + name);
                }
                // Every way and inflater must leave no load folder, even though the error comes
                // out of the callback.
                EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
            }
        }
    }
}

#ifdef __linux__
// A file in folder that cannot be removed: below a read-only folder for an ordinary user, marked
// immutable for the superuser (who may remove anything else). Undone by the destructor.
class Undeletable {
public:
    // For an ordinary user, a folder made read-only keeps its entries from being removed.
    explicit Undeletable(const std::string& folder) : locked_(join(folder, "locked")) {
        platform::createFolders(locked_);
        file_ = join(locked_, "part.xml");
        writeFile(file_, "<x/>");
        // made_ is set without checking chmod.
        if (::geteuid() != 0) {
            ::chmod(locked_.c_str(), 0555);
            made_ = true;
            return;
        }
        // For the superuser, the file itself is marked immutable through ioctl.
        int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        // made_ becomes true only if setting the flag succeeds; if open or the first ioctl fails,
        // it stays false.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            made_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    // Undoes both locks, restoring the folder's mode and clearing the immutable flag only if it is
    // set, so the test can remove the directory afterwards.
    ~Undeletable() {
        ::chmod(locked_.c_str(), 0755);
        int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    // Copying is deleted so that only one object undoes the lock.
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    // Tells the test whether removal can be expected to fail at all.
    bool made() const { return made_; }

private:
    std::string locked_;
    std::string file_;
    bool made_ = false;
};

// In one pass removal fails after a successful callback. In the other the callback's KeyError is
// replaced by the OSError from removal. Either way the message names the file that could not be
// removed.
TEST(LoadSession, FailedRemovalRaisesOSErrorInPlaceOfTheError) {
    std::string path = join(scratchFolder("session_removal"), "book.xlsx");
    writePackage(path, {{"xl/workbook.xml", "<workbook/>"}});
    // false lets the callback succeed; true makes it throw before removal.
    for (bool fnFails : {false, true}) {
        SCOPED_TRACE(fnFails);
        std::string dir;
        std::unique_ptr<Undeletable> guard;
        try {
            withExtractedPackage(path, [&](LoadSession& session) {
                const std::string& d = session.directory();
                dir = d;
                // The lock is made inside the load's own directory, so removal at the end of
                // withExtractedPackage meets it.
                guard = std::make_unique<Undeletable>(d);
                // Without a lock, the callback returns normally, the directory is removed, and the
                // skip below fires.
                if (!guard->made()) return;
                if (fnFails) throw errors::KeyError("key not found: styles");
            });
            // Reached only when withExtractedPackage did not throw.
            if (guard && !guard->made()) GTEST_SKIP() << "no file here can be made undeletable";
            ADD_FAILURE() << "no error";
        } catch (const errors::OSError& e) {
            // The OSError's message includes the name of the file that could not be removed.
            EXPECT_NE(e.message().find("part.xml"), std::string::npos) << e.message();
        }
        // The directory stays after a failed removal; nothing tries again behind the caller.
        EXPECT_TRUE(platform::folderExists(dir));
        // Destroying the guard lifts the lock so the directory can now be removed by hand.
        guard.reset();
        // The test removes the directory itself, so the next pass and later tests start without
        // it.
        platform::removeTree(dir);
        EXPECT_EQ(loadFoldersLeft(), std::vector<std::string>{});
    }
}
#endif

} // namespace
} // namespace ledgerine::xlsx
