#include "xlsx/package.h"

#include "base/errors.h"
#include "base/interruption.h"
#include "base/paths.h"
#include "platform/zip.h"

#include <array>
#include <optional>
#include <vector>
#include <zip.h>

namespace ledgerine::xlsx {
namespace {

constexpr size_t copyBufferSize = 8192;

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A component made of dots and spaces only (other than "."): Windows trims trailing dots and
// spaces, so ".. " or "..." could name the parent there.
bool isDotsAndSpaces(std::string_view component) {
    for (char c : component)
        if (c != '.' && c != ' ') return false;
    return true;
}

std::vector<std::string_view> splitComponents(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || base::isSeparator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The components of an entry name that stays inside the destination, "." and empty ones
// dropped; nothing when the name would leave it.
std::optional<std::vector<std::string_view>> safeComponents(std::string_view name) {
    if (name.empty() || base::isSeparator(name[0])) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && isDriveLetter(name[0])) return std::nullopt;
    std::vector<std::string_view> kept;
    for (std::string_view c : splitComponents(name)) {
        if (c.empty() || c == ".") continue;
        if (isDotsAndSpaces(c)) return std::nullopt;
        kept.push_back(c);
    }
    return kept;
}

std::string joinComponents(std::string dir, const std::vector<std::string_view>& parts,
                           size_t count) {
    for (size_t i = 0; i < count; ++i)
        dir = base::joinPath(dir, parts[i]);
    return dir;
}

// A file of length zero is an archive with no entries, whatever the library makes of it.
bool isEmptyFile(const std::string& path) {
    try {
        return platform::fileSize(path) == 0;
    } catch (const base::OSError&) {
        return false;
    }
}

} // namespace

void ArchiveCloser::operator()(struct zip* archive) const noexcept {
    // Nothing was changed, so nothing is written back.
    if (archive) zip_discard(archive);
}

void EntryCloser::operator()(struct zip_file* entry) const noexcept {
    if (entry) zip_fclose(entry);
}

int64_t EntryStream::read(void* buffer, size_t n) {
    zip_int64_t count = zip_fread(handle.get(), buffer, n);
    if (count == 0) atEnd = true;
    return count;
}

void EntryStream::close() {
    handle.reset();
}

std::string partPath(std::string_view dir, std::string_view partName) {
    std::vector<std::string_view> kept;
    for (std::string_view c : splitComponents(partName)) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(c);
    }
    return joinComponents(std::string(dir), kept, kept.size());
}

bool openArchive(PackageArchive& archive, const std::string& path, ArchiveMode mode,
                 std::string* reason) {
    archive.mode = mode;
    archive.handle.reset(platform::openZipArchive(path, reason));
    if (!archive.handle && isEmptyFile(path)) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (source) {
            archive.handle.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
            if (!archive.handle) zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    return archive.handle != nullptr;
}

void extractEntries(PackageArchive& archive, const std::string& destination) {
    platform::createFolders(destination);
    zip_int64_t count = zip_get_num_entries(archive.handle.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* stored = zip_get_name(archive.handle.get(), static_cast<zip_uint64_t>(i), 0);
        if (!stored) continue;
        std::string name = stored;
        auto parts = safeComponents(name);
        if (!parts || parts->empty()) continue;
        bool isFolder = base::isSeparator(name.back());
        size_t folderDepth = isFolder ? parts->size() : parts->size() - 1;
        if (folderDepth > 0)
            platform::createFolders(joinComponents(destination, *parts, folderDepth));
        if (!isFolder)
            extractFile(archive, name, joinComponents(destination, *parts, parts->size()));
    }
}

void extractFile(PackageArchive& archive, const std::string& entryName,
                 const std::string& outputPath) {
    // The entry is opened first so that an unreadable one leaves no empty file behind.
    EntryStream stream;
    stream.handle.reset(zip_fopen(archive.handle.get(), entryName.c_str(), 0));
    if (!stream.handle) throw base::InvalidXlsxFileError("[ZIP] Can't read entry: " + entryName);
    zip_stat_t stat;
    zip_stat_init(&stat);
    bool sized = zip_stat(archive.handle.get(), entryName.c_str(), 0, &stat) == 0 &&
                 (stat.valid & ZIP_STAT_SIZE);
    std::unique_ptr<platform::File> out = platform::openWrite(outputPath);
    if (!out)
        throw base::IOError("Failed to create output file: " + outputPath,
                            base::Reason{platform::lastFileErrorText()});
    std::array<char, copyBufferSize> buffer{};
    uint64_t total = 0;
    for (;;) {
        base::stopIfInterrupted();
        int64_t n = stream.read(buffer.data(), buffer.size());
        // A corrupt compressed stream, a CRC-32 or a size that does not match: what was read
        // is garbage or not the whole part, and must not pass for it. The library checks the
        // CRC-32 but not the size the archive gives.
        if (n < 0 || (n == 0 && sized && total != stat.size))
            throw base::InvalidXlsxFileError("[ZIP] Can't read entry: " + entryName);
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (out->write(buffer.data(), static_cast<size_t>(n)) != static_cast<size_t>(n))
            throw base::IOError("cannot write to stream",
                                base::Reason{platform::lastFileErrorText()});
    }
    bool flushed = out->flush();
    stream.close();
    if (!out->close() || !flushed)
        throw base::IOError("cannot write to stream", base::Reason{platform::lastFileErrorText()});
}

void closeArchive(PackageArchive& archive) {
    archive.handle.reset();
}

PackageArchive openWorkbook(const std::string& path) {
    if (!platform::fileExists(path))
        throw base::NotExistsXlsxFileError("No such xlsx file: " + path);
    PackageArchive archive;
    std::string reason;
    if (!openArchive(archive, path, ArchiveMode::Read, &reason))
        throw base::InvalidXlsxFileError("[ZIP] Can't open xlsx file: " + path,
                                         base::Reason{reason});
    return archive;
}

void extractXml(const std::string& path, const std::string& destination) {
    PackageArchive archive = openWorkbook(path);
    extractEntries(archive, destination);
    closeArchive(archive);
}

// The directory is made only once the workbook has opened; should unpacking fail, its
// destructor removes it again and the unpacking error is the one reported.
LoadSession::LoadSession(const std::string& workbookPath)
    : archive_(openWorkbook(workbookPath)), folder_(tempDirectoryPrefix) {
    extractEntries(archive_, folder_.path());
    closeArchive(archive_);
}

void LoadSession::finish() {
    folder_.remove();
}

void LoadSession::fail(std::exception_ptr pending) {
    folder_.remove();
    std::rethrow_exception(pending);
}

} // namespace ledgerine::xlsx
