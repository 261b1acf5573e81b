#define WIN32_LEAN_AND_MEAN
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/stdio_file.h"
#include "platform/system.h"
#include "platform/wide_text.h"
#include "platform/win32/wide_path.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

namespace ledgerine::platform {
namespace {

bool isSep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool isDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Length of the part of a native path that names a root and can never be created: "\",
// "C:", "C:\", "\\server\share\", "\\?\C:\". Zero for a relative path.
size_t rootLength(const std::wstring& p) {
    size_t i = 0;
    if (p.starts_with(L"\\\\?\\UNC\\")) {
        i = 8;
    } else if (p.starts_with(L"\\\\?\\")) {
        i = 4;
    } else if (p.starts_with(L"\\\\")) {
        i = 2;
    } else {
        if (p.size() >= 2 && p[1] == L':') return p.size() >= 3 && isSep(p[2]) ? 3 : 2;
        return !p.empty() && isSep(p[0]) ? 1 : 0;
    }
    if (i == 4 && p.size() >= 6 && p[5] == L':') return p.size() >= 7 ? 7 : 6;
    // Server and share name.
    for (int part = 0; part < 2 && i < p.size(); ++part) {
        while (i < p.size() && !isSep(p[i]))
            ++i;
        if (i < p.size()) ++i;
    }
    return i;
}

DWORD attributesOf(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool isGone(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::unique_ptr<File> openWith(const std::string& path, const wchar_t* mode) {
    return stdioFile(::_wfopen(widePath(path).c_str(), mode));
}

// Deletes one file; a read-only attribute does not keep it.
bool deleteFile(const std::wstring& path) {
    if (::DeleteFileW(path.c_str())) return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    return ::DeleteFileW(path.c_str()) != 0;
}

// Removes a linked folder (symbolic link or junction) itself, never what it points to.
bool removeLink(const std::wstring& path) {
    return ::RemoveDirectoryW(path.c_str()) != 0;
}

std::wstring listingPattern(const std::wstring& folder) {
    if (folder.empty()) return L"*";
    if (isSep(folder.back()) || (folder.size() == 2 && folder[1] == L':')) return folder + L"*";
    return folder + L"\\*";
}

// ASCII letters of text in upper case.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The system's devices answer to these names whatever the extension (up to the first dot) and
// trailing blanks: "NUL.csv" is the null device, so what is written there is lost.
bool isDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string upper = upperAscii(base);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT"))
        return false;
    std::string_view digit = std::string_view(upper).substr(3);
    // 0-9, and the superscripts ¹ ² ³ (UTF-8), which the system counts as digits here.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The folder that receives private temporary folders: "TEMP", else the system's own
// temporary path (TMP, TEMP, USERPROFILE or the Windows folder, as GetTempPathW finds it).
std::string temporaryParent() {
    std::string temp = systemTempFolder();
    if (!temp.empty()) return temp;
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) throw osError(::GetLastError(), "");
    return utf8Text(std::wstring(buffer, n));
}

// 16 hexadecimal digits from the system's random number generator.
std::string randomName() {
    unsigned char bytes[8];
    NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) throw osError(ERROR_GEN_FAILURE, "");
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

// A security descriptor whose owner is the current user and whose protected DACL (nothing is
// inherited from the folder above) grants the current user alone full access, inherited by
// everything made inside.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            throw osError(::GetLastError(), "");
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        bool ok = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        DWORD code = ::GetLastError();
        ::CloseHandle(token);
        if (!ok) throw osError(code, "");
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                     FILE_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            throw osError(::GetLastError(), "");
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }

private:
    std::vector<unsigned char> user_; // TOKEN_USER with the SID it points to
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
};

} // namespace

bool isReservedFileName(std::string_view name) {
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return true;
    }
    return isDeviceName(name);
}

std::string fileNameKey(std::string_view name) {
    std::wstring wide = wideText(name);
    if (wide.empty()) return {};
    // Without LCMAP_LINGUISTIC_CASING the mapping follows the file system's casing rules.
    int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    if (n <= 0) return std::string(name);
    std::wstring upper(static_cast<size_t>(n), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                    static_cast<int>(wide.size()), upper.data(), n, nullptr, nullptr, 0);
    return utf8Text(upper);
}

std::unique_ptr<File> openRead(const std::string& path) {
    DWORD attributes = attributesOf(widePath(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // What the system itself says when a folder is opened as a file.
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return openWith(path, L"rb");
}

std::unique_ptr<File> openStandardOutput() {
    // CSV lines end in a line feed alone, on a pipe as in a file.
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    return borrowedStdioFile(stdout);
}

std::string lastFileErrorText() {
    return systemErrorText(static_cast<int>(::GetLastError()));
}

std::unique_ptr<File> openWrite(const std::string& path) {
    return openWith(path, L"wb");
}

bool fileExists(const std::string& path) {
    DWORD attributes = attributesOf(widePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
    DWORD attributes = attributesOf(widePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data))
        throw osError(::GetLastError(), path);
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

void createFolders(const std::string& path) {
    std::wstring p = widePath(path);
    size_t root = rootLength(p);
    while (p.size() > root && isSep(p.back()))
        p.pop_back();
    if (p.size() <= root) return;
    // Every missing ancestor, the deepest first; the walk stops at the first that exists.
    std::vector<std::wstring> chain;
    for (std::wstring cur = p;;) {
        DWORD attributes = attributesOf(cur);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw errors::IOError("Failed to create '" + path + "'",
                                      errors::Reason{systemErrorText(ERROR_ALREADY_EXISTS)});
            break;
        }
        chain.push_back(cur);
        size_t sep = cur.find_last_of(L"\\/");
        if (sep == std::wstring::npos || sep < root) break;
        while (sep > root && isSep(cur[sep - 1]))
            --sep;
        if (sep <= root) break;
        cur.resize(sep);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (::CreateDirectoryW(it->c_str(), nullptr)) continue;
        DWORD code = ::GetLastError();
        DWORD attributes = attributesOf(*it);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue; // made meanwhile
            throw errors::IOError("Failed to create '" + path + "'",
                                  errors::Reason{systemErrorText(ERROR_ALREADY_EXISTS)});
        }
        throw osError(code, utf8Text(*it));
    }
}

void removeTree(const std::string& path) {
    std::wstring root = widePath(path);
    while (root.size() > rootLength(root) && isSep(root.back()))
        root.pop_back();
    DWORD attributes = attributesOf(root);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = ::GetLastError();
        if (isGone(code)) return;
        throw osError(code, path);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!deleteFile(root) && !isGone(::GetLastError())) throw osError(::GetLastError(), path);
        return;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A linked folder: remove the link, never what it points to.
        if (!removeLink(root) && !isGone(::GetLastError())) throw osError(::GetLastError(), path);
        return;
    }
    // Depth first with an explicit stack; each folder is removed once its contents are gone.
    std::vector<std::pair<std::wstring, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [dir, visited] = stack.back();
        if (visited) {
            stack.pop_back();
            if (!::RemoveDirectoryW(dir.c_str()) && !isGone(::GetLastError()))
                throw osError(::GetLastError(), utf8Text(dir));
            continue;
        }
        stack.back().second = true;
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW(listingPattern(dir).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            DWORD code = ::GetLastError();
            if (isGone(code)) continue;
            throw osError(code, utf8Text(dir));
        }
        DWORD failure = 0;
        std::wstring failed;
        do {
            if (isDots(data.cFileName)) continue;
            std::wstring child = dir + L"\\" + data.cFileName;
            bool isDir = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            bool isLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            if (isDir && !isLink) {
                stack.emplace_back(child, false);
                continue;
            }
            bool ok = isDir ? removeLink(child) : deleteFile(child);
            if (!ok && !isGone(::GetLastError())) {
                failure = ::GetLastError();
                failed = child;
                break;
            }
        } while (::FindNextFileW(find, &data));
        if (failure == 0 && ::GetLastError() != ERROR_NO_MORE_FILES) {
            failure = ::GetLastError();
            failed = dir;
        }
        ::FindClose(find);
        if (failure != 0) throw osError(failure, utf8Text(failed));
    }
}

struct FolderListing::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // data holds the first entry, not yet handed out
    bool done = false;
};

FolderListing::FolderListing(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    impl_->find = ::FindFirstFileW(listingPattern(widePath(folder)).c_str(), &impl_->data);
    impl_->pending = impl_->find != INVALID_HANDLE_VALUE;
}

FolderListing::~FolderListing() {
    if (impl_->find != INVALID_HANDLE_VALUE) ::FindClose(impl_->find);
}

bool FolderListing::started() const {
    return impl_->find != INVALID_HANDLE_VALUE;
}

bool FolderListing::next(FolderEntry& entry) {
    if (impl_->find == INVALID_HANDLE_VALUE || impl_->done) return false;
    for (;;) {
        if (impl_->pending) {
            impl_->pending = false;
        } else if (!::FindNextFileW(impl_->find, &impl_->data)) {
            DWORD code = ::GetLastError();
            impl_->done = true;
            if (code == ERROR_NO_MORE_FILES) return false;
            throw osError(code, "");
        }
        if (isDots(impl_->data.cFileName)) continue;
        entry.name = utf8Text(impl_->data.cFileName);
        entry.isFolder = impl_->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        entry.isReparsePoint = impl_->data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        return true;
    }
}

struct PrivateTempFolder::Impl {
    std::string path;
    // Held without FILE_SHARE_DELETE, so that nobody can rename the folder or put something
    // else in its place while a load works in it.
    HANDLE folder = INVALID_HANDLE_VALUE;
    bool done = false;

    void release() {
        if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
    }
};

PrivateTempFolder::PrivateTempFolder(std::string_view prefix) : impl_(std::make_unique<Impl>()) {
    std::string parent = temporaryParent();
    if (!folderExists(parent)) createFolders(parent);
    if (parent.back() != '\\' && parent.back() != '/') parent += '\\';
    OwnerOnly access;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, access.descriptor(), FALSE};
    std::string path;
    // A fresh random name each time: CreateDirectoryW fails on anything already there, a link
    // of that name included, and another name is tried.
    for (int attempt = 0;; ++attempt) {
        path = parent + std::string(prefix) + randomName();
        if (::CreateDirectoryW(widePath(path).c_str(), &attributes)) break;
        DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS || attempt == 100) throw osError(code, path);
    }
    impl_->path = path;
    impl_->folder = ::CreateFileW(
        widePath(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (impl_->folder == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        ::RemoveDirectoryW(widePath(path).c_str());
        throw osError(code, path);
    }
}

PrivateTempFolder::~PrivateTempFolder() {
    if (!impl_->done) {
        try {
            remove();
        } catch (...) {
            // A destructor must not throw; remove() on the normal way out reports a failure.
        }
    }
    impl_->release();
}

const std::string& PrivateTempFolder::path() const {
    return impl_->path;
}

void PrivateTempFolder::remove() {
    if (impl_->done) return;
    impl_->done = true;
    impl_->release();
    removeTree(impl_->path);
}

} // namespace ledgerine::platform
