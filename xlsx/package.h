// Package extraction: a workbook is a ZIP archive of XML parts, unpacked whole into a
// temporary directory of the load's own so the part readers can read plain files. Every load
// gets a fresh directory ("xlsx_ravel_tmp-" + a unique part in the system temporary folder,
// readable by its owner only, see platform::PrivateTempFolder): two loads, in one process or
// in two, share nothing. Entry names that would leave the destination (a ".." component, an
// absolute path, a drive prefix, nothing left after the join) are skipped: nothing is ever
// written outside it. An entry whose data cannot be read whole and intact (a corrupt
// compressed stream, a CRC-32 or size mismatch, encryption, an unknown method) fails the load.
//
// Raises: NotExistsXlsxFileError "No such xlsx file: " + path; InvalidXlsxFileError
// "[ZIP] Can't open xlsx file: " + path (with the library's reason) and "[ZIP] Can't read
// entry: " + entry name; IOError "Failed to create output file: " + path, "Failed to create '"
// + folder + "'", "cannot write to stream" (with the system's reason); OSError for other folder
// failures, when the temporary directory cannot be made, and for a failed removal; Interruption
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

// One load's temporary directory, made fresh and filled with the unpacked workbook; nothing
// is made when the file is missing or no archive. When unpacking fails, the directory is
// removed and the unpacking error goes on (a failed removal is not reported then). finish()
// removes the directory on the normal way out (OSError on failure); fail() removes it on the
// error path and throws the removal's own error in place of the pending one, or else the
// pending one. Without either, the destructor removes it and swallows a failure.
class LoadSession {
public:
    explicit LoadSession(const std::string& workbookPath);
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

    const std::string& directory() const { return folder_.path(); }
    void finish();
    [[noreturn]] void fail(std::exception_ptr pending);

private:
    PackageArchive archive_; // open while the session unpacks
    platform::PrivateTempFolder folder_;
};

// Runs fn(temporary directory) on the unpacked workbook and removes the directory on every way
// out; a failed removal raises OSError, in place of fn's error when there was one.
template <class F> auto withExtractedPackage(const std::string& path, F&& fn) {
    LoadSession session(path);
    using Result = decltype(fn(session.directory()));
    if constexpr (std::is_void_v<Result>) {
        try {
            fn(session.directory());
        } catch (...) {
            session.fail(std::current_exception());
        }
        session.finish();
    } else {
        Result result = [&]() -> Result {
            try {
                return fn(session.directory());
            } catch (...) {
                session.fail(std::current_exception());
            }
        }();
        session.finish();
        return result;
    }
}

} // namespace ledgerine::xlsx
