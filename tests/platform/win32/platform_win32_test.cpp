// The Win32 platform layer against the real (or wine's) file system: wide names, both
// separators, drive roots, reparse points, system error texts and time zone rules.
#define WIN32_LEAN_AND_MEAN
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "platform/win32/wide_path.h"
#include "platform/zip.h"
#include "support/package_builder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>
#include <zip.h>

namespace ledgerine::platform {
namespace {

using base::joinPath;
using testing::readFile;
using testing::scratchFolder;
using testing::writeFile;

// Builds a double-quoted copy of path with each quote and backslash escaped by a backslash, so
// "C:\a" becomes "\"C:\\a\"". The error test expects OSError messages to end with the path in this
// form.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The scratch folder as an absolute drive-letter path with backslashes only.
std::string absoluteScratch(const std::string& name) {
    std::string dir = scratchFolder(name);
    std::wstring w = widePath(dir);
    wchar_t full[MAX_PATH * 4];
    // On success GetFullPathNameW returns the length without the NUL. If the buffer is too small
    // it returns the size it needs instead, so any n at or above the buffer size means the full
    // path was not written, and the unresolved scratch path is used.
    DWORD n = ::GetFullPathNameW(w.c_str(), MAX_PATH * 4, full, nullptr);
    return n > 0 && n < MAX_PATH * 4 ? utf8Text(std::wstring(full, n)) : dir;
}

// Gives the names of a folder's entries, with "/" after folders and "@" after reparse points, so a
// linked folder reads "linked/@". The names are sorted, which lets the tests compare them without
// depending on the order the system lists them in.
std::vector<std::string> listed(const std::string& folder) {
    FolderListing listing(folder);
    EXPECT_TRUE(listing.started()) << folder;
    std::vector<std::string> names;
    FolderEntry e;
    while (listing.next(e))
        names.push_back(e.name + (e.isFolder ? "/" : "") + (e.isReparsePoint ? "@" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32Paths, BackslashIsWrittenAndBothSeparatorsAreAccepted) {
    EXPECT_EQ(pathSeparator(), '\\');
    std::string dir = absoluteScratch("w32_separators");
    // With no forward slash in dir, the mixed spellings below really do mix both separators.
    ASSERT_EQ(dir.find('/'), std::string::npos) << dir;
    // Mixed separators inside one path are accepted when creating, as well as when testing below.
    createFolders(dir + "\\a/b\\c");
    EXPECT_TRUE(folderExists(dir + "/a/b/c"));
    // A trailing backslash still names the folder.
    EXPECT_TRUE(folderExists(dir + "\\a\\b\\c\\"));
    writeFile(dir + "/a/b/c/f.txt", "abc");
    struct Case {
        std::string path;
    };
    // Three spellings of the same file: backslashes only, forward slashes only, and both
    // alternating.
    for (const Case& c : std::vector<Case>{
             {dir + "\\a\\b\\c\\f.txt"}, {dir + "/a/b/c/f.txt"}, {dir + "\\a/b\\c/f.txt"}}) {
        EXPECT_TRUE(fileExists(c.path)) << c.path;
        EXPECT_EQ(fileSize(c.path), 3u) << c.path;
        EXPECT_EQ(readFile(c.path), "abc") << c.path;
    }
    EXPECT_EQ(listed(dir + "/a/b/c"), (std::vector<std::string>{"f.txt"}));
    // The trailing separator on the folder to remove is accepted.
    removeTree(dir + "/a/");
    EXPECT_FALSE(folderExists(dir + "\\a"));
}

TEST(Win32Paths, DriveRootsAndAbsolutePaths) {
    std::string here = currentFolder();
    // At least "X:\" is needed before the drive letter and root can be cut out below.
    ASSERT_GE(here.size(), 3u);
    EXPECT_EQ(here[1], ':') << here;
    std::string root = here.substr(0, 3); // "X:\"
    EXPECT_TRUE(folderExists(root));
    // The drive root is also found when written with a forward slash, as "X:/".
    EXPECT_TRUE(folderExists(root.substr(0, 2) + "/"));
    createFolders(root); // a root exists already: nothing to do, no error
    FolderListing listing(root);
    EXPECT_TRUE(listing.started());

    std::string exe = executablePath();
    EXPECT_EQ(exe[1], ':') << exe;
    // The executable path is absolute on a drive and names this test binary itself.
    EXPECT_TRUE(exe.ends_with("platform_win32_test.exe")) << exe;
    EXPECT_TRUE(fileExists(exe));

    std::string deep = joinPath(joinPath(absoluteScratch("w32_drive"), "x"), "y");
    createFolders(deep);
    EXPECT_TRUE(folderExists(deep));
}

TEST(Win32Paths, LongPathsBeyondTheClassicLimit) {
    std::string dir = absoluteScratch("w32_long");
    std::string deep = dir;
    // Twelve components of 30 letters each add 12 * 31 = 372 characters to dir, well past the
    // classic 260-character MAX_PATH.
    for (int i = 0; i < 12; ++i)
        deep = joinPath(deep, std::string(30, static_cast<char>('a' + i)));
    ASSERT_GT(deep.size(), 300u);
    createFolders(deep);
    EXPECT_TRUE(folderExists(deep));
    std::string file = joinPath(deep, "f.csv");
    writeFile(file, "1,2\n");
    EXPECT_EQ(fileSize(file), 4u);
    EXPECT_EQ(readFile(file), "1,2\n");
    // Removing only the first 30-letter component must take the whole chain of twelve folders with
    // it.
    removeTree(joinPath(dir, std::string(30, 'a')));
    EXPECT_FALSE(folderExists(joinPath(dir, std::string(30, 'a'))));
}

TEST(Win32Names, Utf16NamesInFoldersAndFiles) {
    struct Case {
        std::string folder;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"\xC3\x9C"
         "bersicht",
         "Quartal \xC3\x9C"
         "bersicht.csv"}, // Übersicht
        {"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF",
         "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.xlsx"},      // データ
        {"chart \xF0\x9F\x93\x8A", "\xF0\x9F\x93\x8A.txt"}, // an emoji outside the BMP
    };
    std::string dir = scratchFolder("w32_names");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        std::string folder = joinPath(dir, c.folder);
        createFolders(folder);
        EXPECT_TRUE(folderExists(folder)) << c.folder;
        std::string file = joinPath(folder, c.file);
        writeFile(file, c.file);
        EXPECT_TRUE(fileExists(file)) << c.file;
        // Each file holds its own UTF-8 name, so its size in bytes equals the name's byte length,
        // not its character count.
        EXPECT_EQ(fileSize(file), c.file.size()) << c.file;
        EXPECT_EQ(readFile(file), c.file) << c.file;
        // Each case folder holds only its one file, listed under the same UTF-8 name.
        EXPECT_EQ(listed(folder), (std::vector<std::string>{c.file}));
        // The name reaches the system as UTF-16, not as narrow text.
        DWORD attributes = ::GetFileAttributesW(widePath(file).c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << c.file;
        expected.push_back(c.folder + "/");
    }
    std::sort(expected.begin(), expected.end());
    // The scratch folder is expected to list exactly the three case folders, each marked with "/".
    EXPECT_EQ(listed(dir), expected);
    for (const Case& c : cases) {
        removeTree(joinPath(dir, c.folder));
        EXPECT_FALSE(folderExists(joinPath(dir, c.folder))) << c.folder;
    }
    // Once each case folder is removed, nothing of the test is left in the scratch folder.
    EXPECT_TRUE(listed(dir).empty());
}

TEST(Win32Names, ReservedFileNames) {
    // Device names in any letter case, with or without an extension or a space before it, together
    // with names holding characters the file system refuses.
    const char* const reserved[] = {
        "CON",  "con",  "Prn",         "AUX",         "NUL",       "nul.csv", "NUL .txt", "COM1",
        "com9", "LPT0", "lpt1.tar.gz", "COM\xC2\xB9", "CONIN$",    "a:b",     "a?b",      "a*b",
        "a|b",  "a<b",  "a>b",         "say \"hi\"",  "tab\there", "\x1F"};
    // Near misses that must stay allowed: device names with letters or digits added, and
    // punctuation that Windows accepts in names.
    const char* const plain[] = {"CONSOLE", "NULL", "COM10",   "LPT",
                                 "COMx",    "xCON", "con_",    "Übersicht",
                                 "a.b",     "a b",  ".hidden", "\xF0\x9F\x93\x8A",
                                 "a;b",     "[x]"};
    for (const char* name : reserved)
        EXPECT_TRUE(isReservedFileName(name)) << name;
    for (const char* name : plain)
        EXPECT_FALSE(isReservedFileName(name)) << name;
}

TEST(Win32Names, ArchiveWithNonAnsiPathOpens) {
    std::string dir = scratchFolder("w32_zip");
    std::string plain = joinPath(dir, "plain.xlsx");
    // The package is built under an ASCII name first and then copied byte for byte, so only the
    // name differs when it is opened.
    testing::writePackage(plain, {{"a.txt", "hello"}, {"xl/b.xml", "<b/>"}});
    std::string named = joinPath(dir, "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF \xF0\x9F\x93\x8A.xlsx");
    writeFile(named, readFile(plain));
    zip_t* archive = openZipArchive(named);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_get_num_entries(archive, 0), 2);
    zip_file_t* entry = zip_fopen(archive, "a.txt", 0);
    ASSERT_NE(entry, nullptr);
    // The 16-byte buffer is zeroed and only 5 bytes are read, so it stays NUL-terminated for
    // EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(zip_fread(entry, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    zip_fclose(entry);
    // zip_discard closes the archive without writing anything back.
    zip_discard(archive);
    // A missing file yields nullptr, not an exception; this name is only written at the next step.
    EXPECT_EQ(openZipArchive(joinPath(dir, "\xC3\x9C"
                                           "bersicht.xlsx")),
              nullptr);
    std::string notZip = joinPath(dir, "\xC3\x9C"
                                       "bersicht.xlsx");
    writeFile(notZip, "not a zip archive");
    // A file that exists but is not an archive also yields nullptr.
    EXPECT_EQ(openZipArchive(notZip), nullptr);
}

// A directory junction (mount-point reparse point) made with FSCTL_SET_REPARSE_POINT.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
    // A junction is set on an existing empty directory, so that directory is created first.
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory handle.
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than anything it points to.
    HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring substitute = L"\\??\\" + target;
    // REPARSE_DATA_BUFFER's mount-point layout: tag, sizes, then both names with their NULs.
    std::vector<unsigned char> buf(16 + (substitute.size() + target.size() + 2) * 2 + 8, 0);
    // Writes v as a little-endian 16-bit field at byte offset at.
    auto put16 = [&](size_t at, size_t v) {
        buf[at] = static_cast<unsigned char>(v);
        buf[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Bytes 6 and 7, the reserved field, stay zero from the buffer's initialisation.
    std::memcpy(buf.data(), &tag, 4);
    size_t subBytes = substitute.size() * 2;
    size_t printBytes = target.size() * 2;
    size_t pathBytes = subBytes + 2 + printBytes + 2;
    // The data length counts the 8 bytes of offsets and lengths plus both names; for "C:\t" that
    // is 8 + 16 + 2 + 8 + 2 = 36.
    put16(4, 8 + pathBytes); // ReparseDataLength
    put16(8, 0);             // SubstituteNameOffset
    put16(10, subBytes);     // SubstituteNameLength
    put16(12, subBytes + 2); // PrintNameOffset
    put16(14, printBytes);   // PrintNameLength
    // The NUL after each name is the zero the buffer was filled with, which is why the print name
    // starts 2 bytes after the substitute name.
    std::memcpy(buf.data() + 16, substitute.c_str(), subBytes);
    std::memcpy(buf.data() + 16 + subBytes + 2, target.c_str(), printBytes);
    DWORD returned = 0;
    // Only 16 + pathBytes bytes are handed to the file system, so the 8 spare bytes are never
    // sent.
    BOOL ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(),
                                static_cast<DWORD>(16 + pathBytes), nullptr, 0, &returned, nullptr);
    ::CloseHandle(h);
    // When the reparse point is refused, the empty directory is removed again so the next fallback
    // can create the link under the same name.
    if (!ok) ::RemoveDirectoryW(link.c_str());
    return ok != 0;
}

bool underWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Only wine's ntdll exports wine_get_version, so finding that export marks a run under wine.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Under wine the host's symbolic links are the reparse points: wine cannot make either kind
// itself, but shows a linked folder with the reparse-point attribute. Runs a host program
// (/bin/ln, /bin/rm) on the host's names of the given paths; false outside wine.
bool runOnHost(const char* program, const std::string& options,
               const std::vector<std::wstring>& paths) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel || !underWine()) return false;
    using UnixName = char* (*)(const wchar_t*);
    // wine_get_unix_file_name returns the host's name for a Windows path in heap memory, which is
    // freed with HeapFree once copied into the command.
    FARPROC found = ::GetProcAddress(kernel, "wine_get_unix_file_name");
    // FARPROC is converted through a generic function-pointer type before being cast to the real
    // signature.
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(found));
    if (!unixName) return false;
    // The command line is the program, its options and each host name in quotes, for example
    // /bin/ln -s "/host/target" "/host/tree/linked".
    std::string command = std::string(program) + " " + options;
    for (const std::wstring& path : paths) {
        char* name = unixName(path.c_str());
        if (!name) return false;
        command += std::string(" \"") + name + "\"";
        ::HeapFree(::GetProcessHeap(), 0, name);
    }
    std::wstring wideCommand = wideText(command);
    // The image is the host program as a path on drive Z:, with slashes turned into backslashes.
    std::wstring image = L"Z:" + wideText(program);
    for (wchar_t& c : image)
        if (c == L'/') c = L'\\';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, so it gets the string's writable buffer. A true
    // result only means the program was started and waited for, not that it succeeded, which is
    // why callers check the result with appears.
    if (!::CreateProcessW(image.c_str(), wideCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// Wine does not always wait for a host program; give its work a moment to show.
bool appears(const std::wstring& path, bool wanted) {
    // Polls up to 200 times at 10 ms, about two seconds, until the path's existence matches
    // wanted.
    for (int tries = 0; tries < 200; ++tries) {
        if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == wanted) return true;
        ::Sleep(10);
    }
    return false;
}

bool makeHostLink(const std::wstring& link, const std::wstring& target) {
    // ln takes the target first and the link name second. Success also requires the link to show
    // up and to carry the reparse-point attribute.
    return runOnHost("/bin/ln", "-s", {target, link}) && appears(link, true) &&
           (::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(Win32ReparsePoints, LinkedFolderIsListedAsReparsePointAndNotFollowedOnRemoval) {
    std::string dir = absoluteScratch("w32_reparse");
    std::string target = joinPath(dir, "target");
    createFolders(target);
    writeFile(joinPath(target, "keep.xlsx"), "k");
    std::string tree = joinPath(dir, "tree");
    createFolders(tree);
    writeFile(joinPath(tree, "plain.txt"), "p");
    std::wstring link = widePath(joinPath(tree, "linked"));
    // A directory symbolic link is tried first; the unprivileged flag lets it be created without
    // elevation where the system permits that.
    bool made = ::CreateSymbolicLinkW(link.c_str(), widePath(target).c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY |
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    DWORD linkAttributes = ::GetFileAttributesW(link.c_str());
    // A call that reports success but leaves no reparse point does not count as a link.
    made = made && linkAttributes != INVALID_FILE_ATTRIBUTES &&
           (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Whatever the first attempt left behind is removed, so the junction can create the directory
    // afresh.
    if (!made) {
        ::RemoveDirectoryW(link.c_str());
        made = makeJunction(link, widePath(target));
    }
    bool hostLink = false;
    if (!made) made = hostLink = makeHostLink(link, widePath(target));
    // The error reported is the one from the last attempt made.
    if (!made)
        GTEST_SKIP() << "the system refuses to make links (error " << ::GetLastError() << ")";

    // The link is listed as both a folder and a reparse point.
    EXPECT_EQ(listed(tree), (std::vector<std::string>{"linked/@", "plain.txt"}));
    if (hostLink) {
        // Wine removes a host link only by way of its target folder, which is not empty
        // here; the removal must fail without touching what the link points to.
        EXPECT_THROW(removeTree(tree), errors::OSError);
        EXPECT_TRUE(runOnHost("/bin/rm", "-f", {link}) && appears(link, false));
    } else {
        removeTree(tree);
        EXPECT_FALSE(folderExists(tree));
    }
    // Neither way of removing the link may delete the target's content through it.
    EXPECT_EQ(readFile(joinPath(target, "keep.xlsx")), "k"); // the link's target is untouched
}

// The current user's SID from the process token.
std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
    ::CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // The SID's bytes are copied out, so the result does not point into the token buffer freed at
    // return.
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// What the DACL of path grants: one line per ACE, "allow" or "deny", whether it is the
// current user's, and whether it was inherited; plus whether the DACL is protected.
struct Access {
    bool isProtected = false;
    std::vector<std::string> aces;
};
Access accessOf(const std::string& path) {
    Access out;
    DWORD size = 0;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    ::GetFileSecurityW(widePath(path).c_str(), what, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 ||
        !::GetFileSecurityW(widePath(path).c_str(), what, buffer.data(), size, &size)) {
        ADD_FAILURE() << "no security descriptor for " << path << ": " << ::GetLastError();
        return out;
    }
    auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(buffer.data());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A protected DACL inherits no entries from the parent folder.
    out.isProtected = control & SE_DACL_PROTECTED;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    if (!present || !dacl) {
        // A missing or null DACL grants everyone everything.
        out.aces.push_back("no DACL: everyone");
        return out;
    }
    const std::vector<unsigned char> user = currentUser();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(dacl, i, &ace);
        auto* header = static_cast<ACE_HEADER*>(ace);
        // Every ACE is read with the allowed-ACE layout of header, mask and SID; other ACE types
        // are only labelled "other".
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        bool mine =
            ::GetLengthSid(sid) == user.size() && std::memcmp(sid, user.data(), user.size()) == 0;
        std::string line = header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "other ";
        line += mine ? "user" : "someone else";
        // " all" is added only when the mask holds every FILE_ALL_ACCESS bit, giving lines such as
        // "allow user all inherited".
        if ((allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) line += " all";
        if (header->AceFlags & INHERITED_ACE) line += " inherited";
        out.aces.push_back(line);
    }
    return out;
}

TEST(Win32PrivateTempFolder, OnlyTheUserHasAccessAndItCannotBeMovedAway) {
    std::string temp = absoluteScratch("w32_private_temp");
    // TEMP is saved first, because the second part of the test deletes it and the last step puts
    // it back.
    auto saved = environmentVariable("TEMP");
    testing::setTempFolder(temp);
    {
        PrivateTempFolder folder("load-");
        // The private folder is made directly inside the TEMP folder.
        EXPECT_EQ(base::parentPath(folder.path()), temp);
        std::string part = joinPath(folder.path(), "part.xml");
        writeFile(part, "<x/>");
        // Wine keeps no access list on a file: it makes one up from the host's mode bits.
        if (!underWine()) {
            Access access = accessOf(folder.path());
            EXPECT_TRUE(access.isProtected);
            EXPECT_EQ(access.aces, std::vector<std::string>{"allow user all"});
            // What a load writes inside gets the same, by inheritance.
            EXPECT_EQ(accessOf(part).aces, std::vector<std::string>{"allow user all inherited"});
        }
        // Held open, the folder cannot be renamed or replaced while a load works in it.
        std::wstring moved = widePath(joinPath(temp, "moved"));
        // While the folder is held open it can be neither renamed nor removed from outside.
        EXPECT_FALSE(::MoveFileW(widePath(folder.path()).c_str(), moved.c_str()));
        EXPECT_FALSE(::RemoveDirectoryW(widePath(folder.path()).c_str()));
        folder.remove();
        EXPECT_FALSE(folderExists(folder.path()));
    }
    // Without TEMP, the system's own temporary folder.
    ::SetEnvironmentVariableW(L"TEMP", nullptr);
    {
        PrivateTempFolder folder("load-");
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        // GetTempPathW's result ends with a backslash and n excludes the NUL, so a backslash is
        // added to the parent path before comparing.
        EXPECT_EQ(base::parentPath(folder.path()) + "\\", utf8Text(std::wstring(buffer, n)));
        EXPECT_TRUE(folderExists(folder.path()));
    }
    // If TEMP was unset at the start, it is left unset.
    if (saved) testing::setTempFolder(*saved);
}

TEST(Win32Errors, SystemTextsAndOSErrorWithQuotedPath) {
    for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_PATH_NOT_FOUND},
                       DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_NO_MORE_FILES}}) {
        std::string text = systemErrorText(static_cast<int>(code));
        EXPECT_FALSE(text.empty()) << code;
        // System texts come back with no trailing line break.
        EXPECT_FALSE(text.ends_with("\n") || text.ends_with("\r")) << code;
    }
    std::string dir = absoluteScratch("w32_errors");
    struct Case {
        std::string path;
    };
    for (const Case& c : std::vector<Case>{{joinPath(dir, "missing.xlsx")},
                                           {joinPath(joinPath(dir, "no folder"), "x.xlsx")},
                                           {dir + "/mixed\\missing.xlsx"}}) {
        ::SetLastError(0);
        try {
            fileSize(c.path);
            FAIL() << "no error for " << c.path;
        } catch (const errors::OSError& e) {
            std::string suffix = "\nAdditional info: " + quoted(c.path);
            ASSERT_TRUE(e.message().ends_with(suffix)) << e.message();
            std::string text = e.message().substr(0, e.message().size() - suffix.size());
            // A missing file gives ERROR_FILE_NOT_FOUND and a missing folder gives
            // ERROR_PATH_NOT_FOUND; the system may report either.
            EXPECT_TRUE(text == systemErrorText(ERROR_FILE_NOT_FOUND) ||
                        text == systemErrorText(ERROR_PATH_NOT_FOUND))
                << text;
        }
    }
}

TEST(Win32Listing, EndOfListingIsNoError) {
    std::string dir = scratchFolder("w32_listing");
    std::string empty = joinPath(dir, "empty");
    createFolders(empty);
    FolderListing none(empty);
    ASSERT_TRUE(none.started());
    FolderEntry e;
    EXPECT_FALSE(none.next(e)); // only "." and "..", which are skipped
    EXPECT_FALSE(none.next(e)); // asking again past the end stays quiet

    for (int i = 0; i < 40; ++i)
        writeFile(joinPath(dir, std::to_string(i) + ".bin"), "");
    FolderListing many(dir);
    ASSERT_TRUE(many.started());
    int files = 0;
    int folders = 0;
    while (many.next(e))
        (e.isFolder ? folders : files)++;
    EXPECT_EQ(files, 40);
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(many.next(e));
    // Listing a file, rather than a folder, does not start.
    EXPECT_FALSE(FolderListing(joinPath(dir, "1.bin")).started()); // a file is not a folder
}

TEST(Win32Environment, VariablesAreWideAndTempIsTEMP) {
    std::string value = "C:\\Temp\\\xC3\x9C"
                        "bersicht \xF0\x9F\x93\x8A";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LEDGERINE_W32_TEST", wideText(value).c_str()));
    EXPECT_EQ(environmentVariable("LEDGERINE_W32_TEST"), value);
    // A variable set to the empty string is present with an empty value, unlike an unset one,
    // which yields nullopt below.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LEDGERINE_W32_TEST", L""));
    EXPECT_EQ(environmentVariable("LEDGERINE_W32_TEST"), std::string());
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LEDGERINE_W32_TEST", nullptr));
    EXPECT_EQ(environmentVariable("LEDGERINE_W32_TEST"), std::nullopt);

    auto temp = environmentVariable("TEMP");
    // systemTempFolder is TEMP's value, or empty when TEMP is unset.
    EXPECT_EQ(systemTempFolder(), temp.value_or(""));
    std::wstring saved = wideText(temp.value_or(""));
    ::SetEnvironmentVariableW(L"TEMP", nullptr);
    // Without TEMP it gives empty text rather than the system's fallback folder, unlike
    // PrivateTempFolder above.
    EXPECT_EQ(systemTempFolder(), "");
    ::SetEnvironmentVariableW(L"TEMP", temp ? saved.c_str() : nullptr);
}

int64_t instantOf(const SYSTEMTIME& t) {
    FILETIME ft;
    EXPECT_TRUE(::SystemTimeToFileTime(&t, &ft));
    // FILETIME counts 100 ns ticks since 1601-01-01 UTC. Dividing by 10^7 gives seconds, and
    // subtracting 11644473600, the seconds from 1601 to 1970, gives Unix time, so 1970-01-01 00:00
    // maps to 0.
    uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600;
}

// Whatever the machine's zone, winter and summer of years before and well after 2038 get the
// zone's standard and daylight offsets, and each offset maps the instant to the local time
// that the system maps back to the same instant.
TEST(Win32Time, OffsetsFollowTheSystemZoneRulesForAnyYear) {
    DYNAMIC_TIME_ZONE_INFORMATION zone;
    ASSERT_NE(::GetDynamicTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    for (WORD year : {WORD{1970}, WORD{2019}, WORD{2040}, WORD{2100}, WORD{2400}}) {
        TIME_ZONE_INFORMATION rules;
        ASSERT_TRUE(::GetTimeZoneInformationForYear(year, &zone, &rules));
        // Bias is in minutes, with UTC = local + bias. For example, Bias -60 with StandardBias 0
        // and DaylightBias -60 gives standard 3600 and daylight 7200 seconds.
        int32_t standard = -(rules.Bias + rules.StandardBias) * 60;
        int32_t daylight = -(rules.Bias + rules.DaylightBias) * 60;
        std::vector<LocalOffset> seen;
        for (WORD month : {WORD{1}, WORD{7}}) {
            // The fields are year, month, day of week (ignored by the conversion), day 15,
            // 12:00:00.000 UTC.
            SYSTEMTIME utc{year, month, 0, 15, 12, 0, 0, 0};
            int64_t instant = instantOf(utc);
            LocalOffset got = localOffsetAt(instant);
            seen.push_back(got);
            // A daylight transition month of 0 means the zone keeps no summer time that year.
            if (rules.DaylightDate.wMonth == 0) {
                EXPECT_EQ(got.seconds, standard) << year << "-" << month;
                EXPECT_FALSE(got.dst) << year << "-" << month;
            } else {
                EXPECT_EQ(got.seconds, got.dst ? daylight : standard) << year << "-" << month;
            }
            // Local civil time = instant + offset; the system maps it back to the instant.
            uint64_t ticks = static_cast<uint64_t>(instant + got.seconds + 11644473600) * 10000000;
            // The low and high 32 bits of the local tick count, in FILETIME order.
            FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
            SYSTEMTIME local;
            SYSTEMTIME back;
            ASSERT_TRUE(::FileTimeToSystemTime(&ft, &local));
            // The year's own rules convert local time back, so the round trip checks the offset
            // against the same rules the expectation used.
            ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(&rules, &local, &back));
            EXPECT_EQ(instantOf(back), instant) << year << "-" << month;
        }
        if (rules.DaylightDate.wMonth != 0) {
            // With summer time, exactly one of mid-January and mid-July is in daylight time.
            EXPECT_NE(seen[0].dst, seen[1].dst) << year; // one half of the year is summer
        }
    }
    // Beyond the system's calendar the rules repeat every 400 years, summer and winter alike;
    // before it, the first year's rules, no failure.
    constexpr int64_t cycle = int64_t{146097} * 86400;
    for (WORD month : {WORD{1}, WORD{7}}) {
        SYSTEMTIME utc{9999, month, 0, 15, 12, 0, 0, 0};
        int64_t instant = instantOf(utc);
        // Even 80000 cycles, about 1.26e15 seconds, fit in int64_t.
        for (int64_t cycles : {1, 2, 1000, 80000})
            EXPECT_EQ(localOffsetAt(instant + cycles * cycle).seconds,
                      localOffsetAt(instant).seconds)
                << month << " " << cycles;
    }
    // An instant 2^50 seconds before 1970 is expected to get the offset of 1601-01-01, the first
    // instant FILETIME can express.
    EXPECT_EQ(localOffsetAt(-(int64_t{1} << 50)).seconds, localOffsetAt(-11644473600).seconds);
}

TEST(Win32Time, TimeOfDayIsInRange) {
    TimeOfDay t = localTimeOfDay();
    // A second of 60 is allowed, for a leap second.
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
                t.second < 61);
}

} // namespace
} // namespace ledgerine::platform
