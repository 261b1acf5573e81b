/*
 * Wraps a C stream as a File; close() calls fclose on an owned stream but only flushes a borrowed
 * one.
 */
#include "platform/stdio_file.h"

namespace ledgerine::platform {
namespace {

class StdioFile final : public File {
public:
    StdioFile(std::FILE* f, bool owned) : f_(f), owned_(owned) {}
    ~StdioFile() override { close(); }
    int64_t read(void* buffer, size_t n) override {
        size_t got = std::fread(buffer, 1, n, f_);
        // Zero bytes with the stream's error flag set gives -1; zero bytes without it means end of
        // file.
        if (got == 0 && std::ferror(f_)) return -1;
        return static_cast<int64_t>(got);
    }
    size_t write(const void* data, size_t n) override { return std::fwrite(data, 1, n, f_); }
    bool flush() override { return std::fflush(f_) == 0; }
    bool close() override {
        if (!f_) return true;
        bool ok = owned_ ? std::fclose(f_) == 0 : std::fflush(f_) == 0;
        // Setting f_ to null makes any later close, the destructor's included, return true at
        // once.
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_;
    bool owned_;
};

} // namespace

std::unique_ptr<File> stdioFile(std::FILE* f) {
    if (!f) return nullptr;
    return std::make_unique<StdioFile>(f, true);
}

std::unique_ptr<File> borrowedStdioFile(std::FILE* f) {
    return std::make_unique<StdioFile>(f, false);
}

} // namespace ledgerine::platform
