// File-system services, in UTF-8 paths. The only place besides platform/system.h where the
// operating system is called for files. Two implementations: platform/posix and platform/win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ledgerine::platform {

// An open file, read or written byte for byte (no newline translation). Closed by the
// destructor; close() reports whether buffered data reached the file.
class File {
public:
    virtual ~File() = default;
    // Up to n bytes; 0 at the end; -1 on a read error.
    virtual int64_t read(void* buffer, size_t n) = 0;
    // Returns the number of bytes written (fewer than n on failure).
    virtual size_t write(const void* data, size_t n) = 0;
    virtual bool flush() = 0;
    virtual bool close() = 0;
};

// nullptr when the file cannot be opened.
std::unique_ptr<File> openRead(const std::string& path);
// Creates or truncates. nullptr when the file cannot be opened.
std::unique_ptr<File> openWrite(const std::string& path);
// The process's standard output as a File, written byte for byte (binary mode on Windows);
// close() flushes it and leaves it open.
std::unique_ptr<File> openStandardOutput();

// The system's reason for the last failed open, read, write or close of this thread
// ("Permission denied"); a folder opened as a file counts as such a failure.
std::string lastFileErrorText();

// True when this system would not keep a file of exactly this name (no separators) as a plain
// file of its own in a folder. On Windows: a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
// with any extension, in any case), a name with ":" (it names a stream of another file), and
// the characters the system refuses (< > " | ? * and controls). Elsewhere nothing.
bool isReservedFileName(std::string_view name);

// The form in which this system tells file names in one folder apart: the name itself on
// POSIX; on Windows the name upper-cased by the file system's rules, so that "Data" and "DATA"
// give the same key (they would name one file).
std::string fileNameKey(std::string_view name);

bool fileExists(const std::string& path);   // exists and is not a folder
bool folderExists(const std::string& path); // exists and is a folder

// Size of the file by a lookup of that exact path. OSError (system text + "Additional info: "
// + quoted path) when the lookup fails.
uint64_t fileSize(const std::string& path);

// Creates the folder and every missing parent; nothing happens when it exists. IOError
// "Failed to create '" + folder + "'" when a file is in the way; OSError for other failures.
void createFolders(const std::string& path);

// Removes a folder with all its contents; a folder already gone is no error. Links (symbolic
// links, junctions) are removed as links, never followed, at any depth and as path itself.
// OSError on failure.
void removeTree(const std::string& path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    bool isReparsePoint = false; // symbolic links, junctions and other reparse points
};

// One open folder listing ("*" in the folder), closed on every way out by the destructor.
class FolderListing {
public:
    explicit FolderListing(const std::string& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the listing could not be started (missing or unreadable folder).
    bool started() const;
    // The next entry other than "." and ".."; false at the end of the listing. OSError when
    // the system reports any failure other than the end.
    bool next(FolderEntry& entry);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A folder of this process's own for one load's files: prefix + a unique part, made fresh
// inside the system temporary folder (systemTempFolder(); on Windows the system's temporary
// path when "TEMP" is not set; created with its parents when missing). It is made so that it
// cannot already have existed (a name someone planted, a link, is never used) and only the
// current user may read, write or enter it: mode 0700 on POSIX, on Windows a protected DACL
// that grants the current user alone. The owner removes it: remove() on the normal way out,
// else the destructor, which swallows a failure. Removal never follows a link: a link inside is
// removed as a link, what it points to is untouched. OSError when the folder cannot be made.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(std::string_view prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::string& path() const;
    // Removes the folder with everything in it; already gone is no error. OSError on failure
    // (the folder then stays; the destructor does not try again).
    void remove();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ledgerine::platform
