#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/stdio_file.h"
#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ledgerine::platform {
namespace {

bool isSep(char c) {
    return c == '/' || c == '\\';
}

// Paths may be written with "\" as on Windows; POSIX only knows "/".
std::string native(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::unique_ptr<File> openWith(const std::string& path, const char* mode) {
    return stdioFile(std::fopen(native(path).c_str(), mode));
}

// An open file descriptor, closed by the destructor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string childPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || !isSep(out.back())) out.push_back('/');
    out += name;
    return out;
}

// Removes every entry of the open folder dir that is not a folder (links included, as links)
// and returns the names of the folders in it. where names dir in errors.
std::vector<std::string> clearFiles(int dir, const std::string& where) {
    // The listing gets a descriptor of its own, rewound: a duplicate shares the position.
    int listFd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) throw osError(errno, where);
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        int code = errno;
        ::close(listFd);
        throw osError(code, where);
    }
    ::rewinddir(listing);
    std::vector<std::string> folders;
    int failure = 0;
    std::string failed;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(listing);
        if (!e) {
            if (errno != 0) {
                failure = errno;
                failed = where;
            }
            break;
        }
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                failure = errno;
                failed = childPath(where, name);
                break;
            }
            isFolder = S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            folders.emplace_back(name);
        } else if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT) {
            failure = errno;
            failed = childPath(where, name);
            break;
        }
    }
    ::closedir(listing);
    if (failure != 0) throw osError(failure, failed);
    return folders;
}

// Removes everything inside the open folder root, which stays. Each folder is entered through
// its parent's descriptor with O_NOFOLLOW, so a link is never entered, and left through its
// ".." checked against the parent it was entered from; one descriptor is open per step, so
// the depth of the tree is no limit.
void removeContents(int root, const std::string& rootPath) {
    struct Level {
        std::string name; // in the level above
        std::string path; // for messages
        dev_t parentDevice = 0;
        ino_t parentInode = 0;
        std::vector<std::string> folders; // still to be removed
    };
    std::vector<Level> levels;
    levels.push_back({"", rootPath, 0, 0, clearFiles(root, rootPath)});
    Descriptor current; // the folder of the deepest level; root itself at level 0
    auto fd = [&] { return current ? current.get() : root; };
    for (;;) {
        Level& top = levels.back();
        if (!top.folders.empty()) {
            std::string name = std::move(top.folders.back());
            top.folders.pop_back();
            std::string path = childPath(top.path, name);
            Descriptor child(
                ::openat(fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child) {
                int code = errno;
                if (code == ENOENT) continue;
                if (code == ELOOP || code == ENOTDIR) { // now a link or a file: it goes as it is
                    if (::unlinkat(fd(), name.c_str(), 0) != 0 && errno != ENOENT)
                        throw osError(errno, path);
                    continue;
                }
                throw osError(code, path);
            }
            struct stat parent;
            if (::fstat(fd(), &parent) != 0) throw osError(errno, top.path);
            std::vector<std::string> folders = clearFiles(child.get(), path);
            levels.push_back({name, path, parent.st_dev, parent.st_ino, std::move(folders)});
            current = std::move(child);
            continue;
        }
        if (levels.size() == 1) return;
        Descriptor parent(::openat(fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent) throw osError(errno, top.path);
        struct stat st;
        if (::fstat(parent.get(), &st) != 0) throw osError(errno, top.path);
        // The folder was moved while it was being emptied: its ".." is not where it was entered.
        if (st.st_dev != top.parentDevice || st.st_ino != top.parentInode)
            throw osError(ESTALE, top.path);
        if (::unlinkat(parent.get(), top.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            throw osError(errno, top.path);
        levels.pop_back();
        if (levels.size() == 1)
            current.reset();
        else
            current = std::move(parent);
    }
}

} // namespace

std::unique_ptr<File> openRead(const std::string& path) {
    struct stat st;
    if (::stat(native(path).c_str(), &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return openWith(path, "rb");
}

std::unique_ptr<File> openStandardOutput() {
    return borrowedStdioFile(stdout);
}

std::string lastFileErrorText() {
    return systemErrorText(errno);
}

std::unique_ptr<File> openWrite(const std::string& path) {
    return openWith(path, "wb");
}

bool isReservedFileName(std::string_view) {
    return false;
}

std::string fileNameKey(std::string_view name) {
    return std::string(name);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st;
    return ::stat(native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(native(path).c_str(), &st) != 0) throw osError(errno, path);
    return static_cast<uint64_t>(st.st_size);
}

void createFolders(const std::string& path) {
    std::string p = native(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty()) return;
    // Create each missing ancestor, shortest first.
    std::vector<std::string> chain;
    for (std::string cur = p;;) {
        struct stat st;
        if (::stat(cur.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw errors::IOError("Failed to create '" + path + "'",
                                      errors::Reason{systemErrorText(cur == p ? EEXIST : ENOTDIR)});
            break;
        }
        chain.push_back(cur);
        auto slash = cur.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        cur.resize(slash);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            int code = errno;
            if (code == ENOTDIR)
                throw errors::IOError("Failed to create '" + path + "'",
                                      errors::Reason{systemErrorText(code)});
            throw osError(code, *it);
        }
        struct stat st;
        if (::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw errors::IOError("Failed to create '" + path + "'");
    }
}

void removeTree(const std::string& path) {
    std::string root = native(path);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw osError(errno, path);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(root.c_str()) != 0 && errno != ENOENT) throw osError(errno, path);
        return;
    }
    Descriptor dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        int code = errno;
        if (code == ENOENT) return;
        // Replaced by a link or a file since it was looked at: that goes, as it is.
        if (code == ELOOP || code == ENOTDIR) {
            if (::unlink(root.c_str()) != 0 && errno != ENOENT) throw osError(errno, path);
            return;
        }
        throw osError(code, path);
    }
    removeContents(dir.get(), path);
    dir.reset();
    if (::rmdir(root.c_str()) != 0 && errno != ENOENT) throw osError(errno, path);
}

struct FolderListing::Impl {
    DIR* dir = nullptr;
    std::string folder;
};

FolderListing::FolderListing(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    impl_->folder = native(folder);
    // push_back rather than assigning ".": GCC 12 at -O3 sees a false overlap in the assignment.
    if (impl_->folder.empty()) impl_->folder.push_back('.');
    impl_->dir = ::opendir(impl_->folder.c_str());
}

FolderListing::~FolderListing() {
    if (impl_->dir) ::closedir(impl_->dir);
}

bool FolderListing::started() const {
    return impl_->dir != nullptr;
}

bool FolderListing::next(FolderEntry& entry) {
    if (!impl_->dir) return false;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(impl_->dir);
        if (!e) {
            if (errno != 0) throw osError(errno, "");
            return false;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        entry.name = e->d_name;
        std::string full = impl_->folder;
        if (!isSep(full.back())) full.push_back('/');
        full += entry.name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) {
            entry.isFolder = false;
            entry.isReparsePoint = false;
            return true;
        }
        entry.isReparsePoint = S_ISLNK(st.st_mode);
        entry.isFolder = S_ISDIR(st.st_mode);
        if (entry.isReparsePoint) {
            struct stat target;
            entry.isFolder = ::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        return true;
    }
}

struct PrivateTempFolder::Impl {
    std::string path;
    // The folder itself, held from its making: removal empties what was made, whatever the
    // name has come to point to meanwhile.
    Descriptor folder;
    bool done = false;
};

PrivateTempFolder::PrivateTempFolder(std::string_view prefix) : impl_(std::make_unique<Impl>()) {
    std::string parent = systemTempFolder();
    if (!folderExists(parent)) createFolders(parent);
    // mkdtemp makes a new folder of mode 0700 under a random name and fails rather than take
    // one that exists, a link of that name included.
    std::string path = childPath(parent, std::string(prefix) + "XXXXXX");
    std::string pattern = native(path);
    if (!::mkdtemp(pattern.data())) throw osError(errno, path);
    // The path as the caller's folder was written, with the name mkdtemp chose.
    path.replace(path.size() - 6, 6, pattern.substr(pattern.size() - 6));
    impl_->path = path;
    impl_->folder.reset(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!impl_->folder) {
        int code = errno;
        ::rmdir(pattern.c_str());
        throw osError(code, path);
    }
}

PrivateTempFolder::~PrivateTempFolder() {
    if (impl_->done) return;
    try {
        remove();
    } catch (...) {
        // A destructor must not throw; remove() on the normal way out reports a failure.
    }
}

const std::string& PrivateTempFolder::path() const {
    return impl_->path;
}

void PrivateTempFolder::remove() {
    if (impl_->done) return;
    impl_->done = true;
    removeContents(impl_->folder.get(), impl_->path);
    struct stat held;
    struct stat named;
    const std::string path = native(impl_->path);
    bool same = ::fstat(impl_->folder.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    impl_->folder.reset();
    // A name that no longer leads to this folder is left alone: what it names is not ours.
    if (same && ::rmdir(path.c_str()) != 0 && errno != ENOENT) throw osError(errno, impl_->path);
}

} // namespace ledgerine::platform
