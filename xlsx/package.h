// Package extraction: a workbook is a ZIP archive of XML parts. A load unpacks a part into a
// temporary directory of its own when a reader first opens it, so the part readers read plain
// files; entries that no reader opens are never inflated. Every load gets a fresh directory
// ("xlsx_ravel_tmp-" + a unique part in the system temporary folder, readable by its owner
// only, see platform::PrivateTempFolder): two loads, in one process or in two, share nothing.
// Entry names that would leave the destination (a ".." component, an absolute path, a drive
// prefix, nothing left after the join) are never written. An entry whose data cannot be read
// whole and intact (a corrupt compressed stream, a CRC-32 or size mismatch, encryption, an
// unknown method) fails the reading of that part. Deflated entries are inflated by ISA-L where
// the build has it (the raw data libzip hands over, checked against the entry's CRC-32 and
// size), else by zlib inside libzip; both give the same bytes and the same errors.
//
// Raises: NotExistsXlsxFileError "No such xlsx file: " + path; InvalidXlsxFileError
// "[ZIP] Can't open xlsx file: " + path (with the library's reason) and "[ZIP] Can't read
// entry: " + entry name; IOError "Failed to create output file: " + path, "Failed to create '"
// + folder + "'", "cannot write to stream" (with the system's reason), "Unable to read file: "
// + path (a part the archive does not hold); OSError for other folder failures, when the
// temporary directory cannot be made, and for a failed removal; Interruption
// (base/interruption.h) between pieces of an entry when the user asked to stop.
#pragma once

#include "platform/fs.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct zip;
struct zip_file;

namespace ledgerine::xlsx {

enum class ArchiveMode { Read };

struct ArchiveCloser {
    void operator()(struct zip* archive) const noexcept;
};
struct EntryCloser {
    void operator()(struct zip_file* entry) const noexcept;
};

// An open archive; the handle is closed (nothing written back) when the owner goes.
struct PackageArchive {
    ArchiveMode mode = ArchiveMode::Read;
    std::unique_ptr<struct zip, ArchiveCloser> handle;
};

// A read stream over one archive entry, closed when the owner goes.
struct EntryStream {
    std::unique_ptr<struct zip_file, EntryCloser> handle;
    bool atEnd = false;

    // Up to n bytes; the library's count unchanged (negative on failure); 0 sets atEnd.
    int64_t read(void* buffer, size_t n);
    void close();
};

// The name of every load's temporary directory begins with this; a unique part follows.
inline constexpr std::string_view tempDirectoryPrefix = "xlsx_ravel_tmp-";

// A part name such as "/xl/workbook.xml" beneath dir; both slashes separate, "." and ".."
// segments are resolved and never climb above dir.
std::string partPath(std::string_view dir, std::string_view partName);

// Opens an existing archive read-only; false when the library cannot open it, reason (when
// given) then saying why. Raises nothing.
bool openArchive(PackageArchive& archive, const std::string& path, ArchiveMode mode,
                 std::string* reason = nullptr);

// Unpacks every entry beneath destination (created with its parents when missing; not emptied).
void extractEntries(PackageArchive& archive, const std::string& destination);

// Writes the bytes of the entry with exactly that stored name to outputPath.
void extractFile(PackageArchive& archive, const std::string& entryName,
                 const std::string& outputPath);

void closeArchive(PackageArchive& archive);

// Checks that path names a file and opens it as an archive: NotExistsXlsxFileError,
// InvalidXlsxFileError.
PackageArchive openWorkbook(const std::string& path);

// openWorkbook, then every entry unpacked into destination, then the archive closed.
void extractXml(const std::string& path, const std::string& destination);

// The inflater for deflated entries: Fast (ISA-L) where the build has it, else the library's
// own (zlib). Library forces zlib everywhere (to compare the two).
enum class Inflater { Fast, Library };
void setInflater(Inflater inflater);
bool fastInflaterBuilt();

// One load's temporary directory, made fresh once the workbook has opened as an archive
// (nothing is made when the file is missing or no archive). Parts are unpacked into it as they
// are opened. finish() removes it on the normal way out (OSError on failure); fail() removes it
// on the error path and throws the removal's own error in place of the pending one, or else
// the pending one. Without either, the destructor removes it and swallows a failure.
//
// A session belongs to one thread, except that its readers may run on tasks of that thread
// (base/tasks.h) while it lives: openPart and settle may be called from them.
class LoadSession {
public:
    explicit LoadSession(const std::string& workbookPath);
    ~LoadSession();
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

    const std::string& directory() const;
    // Where a part is read from: partPath(directory(), partName).
    std::string partFile(std::string_view partName) const;

    // Opens a part for reading, unpacking it first when it is not yet. The unpacking errors;
    // IOError "Unable to read file: " + partFile(partName) when the archive holds no such part.
    // A part being unpacked ahead is followed: reading waits for bytes not yet written and
    // never reads past them.
    std::unique_ptr<platform::File> openPart(std::string_view partName);

    // Whether the archive holds an entry that would be the part's file.
    bool holds(std::string_view partName);
    // The size the archive gives for the part's entry (0 without one); a claim, not a fact.
    uint64_t partSize(std::string_view partName);

    // Starts unpacking these parts (those held and not yet unpacked), one after the other in
    // this order, on a task of the session's own, so that their readers can follow.
    void unpackAhead(const std::vector<std::string>& partNames);

    // After a part's reader has ended, however: waits until the part's unpacking has ended and
    // raises its error, if it failed (a damaged entry is reported as such, whatever its reader
    // made of the bytes before the damage).
    void settle(std::string_view partName);

    void finish();
    [[noreturn]] void fail(std::exception_ptr pending);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs fn(session) on a load of the workbook and removes its directory on every way out; a
// failed removal raises OSError, in place of fn's error when there was one.
template <class F> auto withExtractedPackage(const std::string& path, F&& fn) {
    LoadSession session(path);
    using Result = decltype(fn(session));
    if constexpr (std::is_void_v<Result>) {
        try {
            fn(session);
        } catch (...) {
            session.fail(std::current_exception());
        }
        session.finish();
    } else {
        Result result = [&]() -> Result {
            try {
                return fn(session);
            } catch (...) {
                session.fail(std::current_exception());
            }
        }();
        session.finish();
        return result;
    }
}

} // namespace ledgerine::xlsx
