#include "xlsx/package.h"

#include "base/interruption.h"
#include "base/paths.h"
#include "base/tasks.h"
#include "errors/errors.h"
#include "platform/zip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include <zip.h>

#ifdef LEDGERINE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace ledgerine::xlsx {
namespace {

// Inflated bytes go to the part file in pieces of this size; a follower learns of each piece
// once it is in the file.
constexpr size_t pieceSize = size_t{1} << 20;
// Raw deflate data is read from the archive in pieces of this size.
constexpr size_t rawPieceSize = size_t{256} << 10;

std::atomic<Inflater> chosenInflater{Inflater::Fast};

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

// A part name's components, "." and empty ones dropped and ".." resolved, never above the top.
std::vector<std::string_view> resolvedComponents(std::string_view partName) {
    std::vector<std::string_view> kept;
    for (std::string_view c : splitComponents(partName)) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(c);
    }
    return kept;
}

// A file of length zero is an archive with no entries, whatever the library makes of it.
bool isEmptyFile(const std::string& path) {
    try {
        return platform::fileSize(path) == 0;
    } catch (const errors::OSError&) {
        return false;
    }
}

[[noreturn]] void unreadable(const std::string& entryName) {
    throw errors::InvalidXlsxFileError("[ZIP] Can't read entry: " + entryName);
}

// What a follower of a part being unpacked is told: that the part file exists (begun), and how
// many of its bytes are in it (published). Either may be absent.
struct ReadyHook {
    const std::function<void()>* begun = nullptr;
    const std::function<void(uint64_t)>* published = nullptr;
};

// The part file being written: whole pieces go out and are flushed before a follower hears of
// them (through published, when given).
class PieceWriter {
public:
    // expected: what the archive says the entry inflates to; a small part gets a small buffer.
    PieceWriter(std::unique_ptr<platform::File> out, const std::function<void(uint64_t)>* published,
                uint64_t expected)
        : out_(std::move(out)), published_(published),
          size_(static_cast<size_t>(std::clamp<uint64_t>(expected, 4096, pieceSize))),
          buffer_(new char[size_]) {}

    char* space() { return buffer_.get() + filled_; }
    size_t room() const { return size_ - filled_; }
    void added(size_t n) {
        filled_ += n;
        if (filled_ == size_) drain();
    }
    uint64_t total() const { return total_ + filled_; }

    [[noreturn]] static void writeFailed() {
        throw errors::IOError("cannot write to stream",
                              errors::Reason{platform::lastFileErrorText()});
    }

    void drain() {
        base::stopIfInterrupted();
        base::stopIfDropped();
        if (filled_ > 0) {
            if (out_->write(buffer_.get(), filled_) != filled_) writeFailed();
            total_ += filled_;
            filled_ = 0;
        }
        if (published_) {
            if (!out_->flush()) writeFailed();
            (*published_)(total_);
        }
    }
    void close() {
        drain();
        bool flushed = out_->flush();
        if (!out_->close() || !flushed) writeFailed();
    }

private:
    std::unique_ptr<platform::File> out_;
    const std::function<void(uint64_t)>* published_;
    size_t size_;
    std::unique_ptr<char[]> buffer_;
    size_t filled_ = 0;
    uint64_t total_ = 0;
};

std::unique_ptr<platform::File> createPartFile(const std::string& outputPath) {
    std::unique_ptr<platform::File> out = platform::openWrite(outputPath);
    if (!out)
        throw errors::IOError("Failed to create output file: " + outputPath,
                              errors::Reason{platform::lastFileErrorText()});
    return out;
}

// Inflated by the library itself: stored entries, and wherever the fast inflater is not used.
void unpackThroughLibrary(zip_t* archive, const std::string& entryName, const zip_stat_t& stat,
                          bool sized, const std::string& outputPath, const ReadyHook& ready) {
    // The entry is opened first so that an unreadable one leaves no empty file behind.
    std::unique_ptr<struct zip_file, EntryCloser> entry(zip_fopen(archive, entryName.c_str(), 0));
    if (!entry) unreadable(entryName);
    PieceWriter out(createPartFile(outputPath), ready.published, sized ? stat.size : pieceSize);
    if (ready.begun) (*ready.begun)();
    for (;;) {
        zip_int64_t n = zip_fread(entry.get(), out.space(), out.room());
        // A corrupt compressed stream, a CRC-32 or a size that does not match: what was read
        // is garbage or not the whole part, and must not pass for it. The library checks the
        // CRC-32 but not the size the archive gives.
        if (n < 0 || (n == 0 && sized && out.total() != stat.size)) unreadable(entryName);
        if (n == 0) break;
        out.added(static_cast<size_t>(n));
    }
    entry.reset();
    out.close();
}

#ifdef LEDGERINE_HAVE_ISAL
// Raw deflate data from the library, inflated here and checked as the library checks it
// (CRC-32) and against the size the archive gives.
void unpackFast(zip_t* archive, const std::string& entryName, const zip_stat_t& stat,
                const std::string& outputPath, const ReadyHook& ready) {
    std::unique_ptr<struct zip_file, EntryCloser> entry(
        zip_fopen(archive, entryName.c_str(), ZIP_FL_COMPRESSED));
    if (!entry) unreadable(entryName);
    PieceWriter out(createPartFile(outputPath), ready.published, stat.size);
    if (ready.begun) (*ready.begun)();
    // Not cleared first: the state is large, and the library sets what it reads.
    std::unique_ptr<inflate_state> state(new inflate_state);
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR; // raw deflate, the CRC-32 of the output kept
    const size_t rawSize =
        static_cast<size_t>(std::clamp<uint64_t>(stat.comp_size, 4096, rawPieceSize));
    std::unique_ptr<uint8_t[]> raw(new uint8_t[rawSize]);
    bool rawEnded = false;
    for (;;) {
        if (state->avail_in == 0 && !rawEnded) {
            zip_int64_t n = zip_fread(entry.get(), raw.get(), rawSize);
            if (n < 0) unreadable(entryName);
            rawEnded = n == 0;
            state->next_in = raw.get();
            state->avail_in = static_cast<uint32_t>(n);
        }
        uint32_t inBefore = state->avail_in;
        state->next_out = reinterpret_cast<uint8_t*>(out.space());
        state->avail_out = static_cast<uint32_t>(out.room());
        if (isal_inflate(state.get()) < 0) unreadable(entryName);
        size_t made = out.room() - state->avail_out;
        bool finished = state->block_state == ISAL_BLOCK_FINISH;
        out.added(made);
        if (finished) break;
        // The raw data ended before the deflate stream did.
        if (rawEnded && made == 0 && state->avail_in == inBefore) unreadable(entryName);
    }
    entry.reset();
    if (state->crc != stat.crc || out.total() != stat.size) unreadable(entryName);
    out.close();
}
#endif

// Writes the bytes of the entry with exactly that stored name to outputPath.
void unpackEntry(zip_t* archive, const std::string& entryName, const std::string& outputPath,
                 const ReadyHook& ready) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    bool known = zip_stat(archive, entryName.c_str(), 0, &stat) == 0;
    bool sized = known && (stat.valid & ZIP_STAT_SIZE);
#ifdef LEDGERINE_HAVE_ISAL
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (chosenInflater.load(std::memory_order_relaxed) == Inflater::Fast && known &&
        (stat.valid & needed) == needed && stat.comp_method == ZIP_CM_DEFLATE &&
        stat.encryption_method == ZIP_EM_NONE) {
        unpackFast(archive, entryName, stat, outputPath, ready);
        return;
    }
#endif
    unpackThroughLibrary(archive, entryName, stat, sized, outputPath, ready);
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
    std::vector<std::string_view> kept = resolvedComponents(partName);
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
    unpackEntry(archive.handle.get(), entryName, outputPath, ReadyHook{});
}

void closeArchive(PackageArchive& archive) {
    archive.handle.reset();
}

PackageArchive openWorkbook(const std::string& path) {
    if (!platform::fileExists(path))
        throw errors::NotExistsXlsxFileError("No such xlsx file: " + path);
    PackageArchive archive;
    std::string reason;
    if (!openArchive(archive, path, ArchiveMode::Read, &reason))
        throw errors::InvalidXlsxFileError("[ZIP] Can't open xlsx file: " + path,
                                           errors::Reason{reason});
    return archive;
}

void extractXml(const std::string& path, const std::string& destination) {
    PackageArchive archive = openWorkbook(path);
    extractEntries(archive, destination);
    closeArchive(archive);
}

void setInflater(Inflater inflater) {
    chosenInflater.store(inflater, std::memory_order_relaxed);
}

bool fastInflaterBuilt() {
#ifdef LEDGERINE_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

namespace {

// The form in which the file system tells a path's components apart (letter case on Windows),
// so that a part finds the entry whose file it would have been.
std::string componentsKey(const std::vector<std::string_view>& parts) {
    std::string key;
    for (std::string_view c : parts) {
        key += platform::fileNameKey(c);
        key += '/';
    }
    return key;
}

// One part a reader opened or will open.
struct PartState {
    std::string entryName;
    uint64_t size = 0; // what the archive says the entry inflates to
    std::string file;
    bool ahead = false;      // unpacked by the session's task; followed through progress
    base::Progress progress; // for a part unpacked ahead
};

// A part file as its reader sees it, read from the file in large pieces. One being unpacked
// ahead is followed: reads wait for bytes not yet written and never go past them, and the
// unpacking's error arrives where it was found.
class PartFile : public platform::File {
public:
    // expected: what the archive says the part holds; a small part gets a small buffer.
    PartFile(std::unique_ptr<platform::File> file, base::Progress* progress, uint64_t expected)
        : file_(std::move(file)), progress_(progress),
          size_(static_cast<size_t>(std::clamp<uint64_t>(expected + 1, 4096, bufferSize))),
          buffer_(new char[size_]) {}

    int64_t read(void* out, size_t n) override {
        if (pos_ == end_) {
            int64_t got = refill();
            if (got <= 0) return got;
        }
        size_t count = std::min(n, end_ - pos_);
        std::memcpy(out, buffer_.get() + pos_, count);
        pos_ += count;
        return static_cast<int64_t>(count);
    }
    size_t write(const void*, size_t) override { return 0; }
    bool flush() override { return false; }
    bool close() override { return file_->close(); }

private:
    static constexpr size_t bufferSize = size_t{256} << 10;

    int64_t refill() {
        uint64_t limit = size_;
        if (progress_) {
            base::stopIfDropped();
            if (consumed_ == available_ && !done_) {
                base::Progress::Seen seen = progress_->waitBeyond(consumed_);
                available_ = seen.available;
                done_ = seen.done;
                error_ = seen.error;
            }
            if (consumed_ == available_) {
                if (error_) std::rethrow_exception(error_);
                return 0;
            }
            limit = std::min(limit, available_ - consumed_);
        }
        int64_t got = file_->read(buffer_.get(), static_cast<size_t>(limit));
        pos_ = 0;
        end_ = got > 0 ? static_cast<size_t>(got) : 0;
        if (got > 0) consumed_ += static_cast<uint64_t>(got);
        return got;
    }

    std::unique_ptr<platform::File> file_;
    base::Progress* progress_; // none for a part unpacked whole before it was opened
    size_t size_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0;
    uint64_t available_ = 0;
    bool done_ = false;
    std::exception_ptr error_;
};

} // namespace

struct LoadSession::Impl {
    explicit Impl(const std::string& workbookPath)
        : archive(openWorkbook(workbookPath)), folder(tempDirectoryPrefix) {
        zip_int64_t count = zip_get_num_entries(archive.handle.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* stored =
                zip_get_name(archive.handle.get(), static_cast<zip_uint64_t>(i), 0);
            if (!stored) continue;
            std::string_view name = stored;
            if (base::isSeparator(name.back())) continue; // a folder makes no file
            auto parts = safeComponents(name);
            if (!parts || parts->empty()) continue;
            zip_stat_t stat;
            zip_stat_init(&stat);
            uint64_t size = 0;
            if (zip_stat_index(archive.handle.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
                (stat.valid & ZIP_STAT_SIZE))
                size = stat.size;
            // A later entry for the same file would have overwritten an earlier one.
            entries[componentsKey(*parts)] = Entry{std::string(name), size};
        }
    }

    // The part's state, made on first use (entryName empty when the archive holds no entry
    // for its file).
    PartState& part(std::string_view partName) {
        std::string file = partPath(folder.path(), partName);
        std::lock_guard<std::mutex> lock(partsMutex);
        auto found = parts.find(file);
        if (found != parts.end()) return *found->second;
        auto state = std::make_unique<PartState>();
        state->file = file;
        if (auto entry = entries.find(componentsKey(resolvedComponents(partName)));
            entry != entries.end()) {
            state->entryName = entry->second.name;
            state->size = entry->second.size;
        }
        PartState& out = *state;
        parts.emplace(std::move(file), std::move(state));
        return out;
    }

    // Unpacks the part's entry into its file, its folders made first.
    void unpack(PartState& state, const ReadyHook& ready) {
        std::lock_guard<std::mutex> lock(archiveMutex);
        auto components = safeComponents(state.entryName);
        if (components->size() > 1)
            platform::createFolders(
                joinComponents(folder.path(), *components, components->size() - 1));
        unpackEntry(archive.handle.get(), state.entryName, state.file, ready);
    }

    // The session's task: the parts handed to unpackAhead, in order, until none is left.
    bool unpackQueued() {
        for (;;) {
            PartState* state = nullptr;
            {
                std::lock_guard<std::mutex> lock(partsMutex);
                if (queue.empty()) {
                    unpacking = false;
                    return true;
                }
                state = queue.front();
                queue.pop_front();
            }
            std::function<void()> begun = [state] { state->progress.begin(); };
            std::function<void(uint64_t)> published = [state](uint64_t total) {
                state->progress.publish(total);
            };
            try {
                base::stopIfDropped();
                unpack(*state, ReadyHook{&begun, &published});
                state->progress.finish();
            } catch (...) {
                state->progress.finish(std::current_exception());
            }
        }
    }

    // Ends the session's task; parts it had not reached end as dropped.
    void stopUnpacking() noexcept {
        unpacker.drop();
        std::lock_guard<std::mutex> lock(partsMutex);
        for (PartState* state : queue)
            state->progress.finish(std::make_exception_ptr(base::TaskDropped()));
        queue.clear();
    }

    PackageArchive archive;
    std::mutex archiveMutex; // one inflating at a time: an archive handle serves one thread
    platform::PrivateTempFolder folder;
    struct Entry {
        std::string name; // as stored
        uint64_t size;    // as the archive gives it
    };
    std::unordered_map<std::string, Entry> entries; // by file key

    std::mutex partsMutex;                                             // guards what follows
    std::unordered_map<std::string, std::unique_ptr<PartState>> parts; // by file
    std::deque<PartState*> queue; // to be unpacked ahead, in order
    bool unpacking = false;       // the task is running
    base::Task<bool> unpacker;
};

// The directory is made only once the workbook has opened.
LoadSession::LoadSession(const std::string& workbookPath)
    : impl_(std::make_unique<Impl>(workbookPath)) {}

LoadSession::~LoadSession() {
    if (impl_) impl_->stopUnpacking();
}

const std::string& LoadSession::directory() const {
    return impl_->folder.path();
}

std::string LoadSession::partFile(std::string_view partName) const {
    return partPath(impl_->folder.path(), partName);
}

std::unique_ptr<platform::File> LoadSession::openPart(std::string_view partName) {
    PartState& state = impl_->part(partName);
    if (state.ahead) {
        base::Progress::Seen seen = state.progress.waitBegun();
        if (seen.error) std::rethrow_exception(seen.error);
    } else if (!state.entryName.empty() && !state.progress.done()) {
        impl_->unpack(state, ReadyHook{});
        state.progress.finish();
    }
    std::unique_ptr<platform::File> file = platform::openRead(state.file);
    if (!file) throw errors::IOError("Unable to read file: " + state.file);
    return std::make_unique<PartFile>(std::move(file), state.ahead ? &state.progress : nullptr,
                                      state.size);
}

bool LoadSession::holds(std::string_view partName) {
    return !impl_->part(partName).entryName.empty();
}

uint64_t LoadSession::partSize(std::string_view partName) {
    return impl_->part(partName).size;
}

void LoadSession::unpackAhead(const std::vector<std::string>& partNames) {
    bool start = false;
    for (const std::string& name : partNames) {
        PartState& state = impl_->part(name);
        std::lock_guard<std::mutex> lock(impl_->partsMutex);
        if (state.entryName.empty() || state.ahead || state.progress.done()) continue;
        state.ahead = true;
        impl_->queue.push_back(&state);
        if (!impl_->unpacking) start = impl_->unpacking = true;
    }
    if (start) {
        // The last task has ended (it found the queue empty), so waiting for it costs nothing.
        impl_->unpacker = base::Task<bool>([impl = impl_.get()] { return impl->unpackQueued(); });
    }
}

void LoadSession::settle(std::string_view partName) {
    PartState& state = impl_->part(partName);
    if (!state.ahead) return;
    base::Progress::Seen seen = state.progress.waitDone();
    if (seen.error) std::rethrow_exception(seen.error);
}

void LoadSession::finish() {
    impl_->stopUnpacking();
    impl_->folder.remove();
}

void LoadSession::fail(std::exception_ptr pending) {
    impl_->stopUnpacking();
    impl_->folder.remove();
    std::rethrow_exception(pending);
}

} // namespace ledgerine::xlsx
