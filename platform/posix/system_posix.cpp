#include "platform/system.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace ledgerine::platform {

char pathSeparator() {
    return '/';
}

std::string executablePath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string currentFolder() {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return ".";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string systemErrorText(int code) {
    char buf[512];
    // The XSI strerror_r fills buf; the GNU one may return a static text instead.
    auto r = ::strerror_r(code, buf, sizeof buf);
    if constexpr (std::is_same_v<decltype(r), char*>) {
        return std::string(r);
    } else {
        if (r != 0) return "Unknown error " + std::to_string(code);
        return std::string(buf);
    }
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string userConfigFolder() {
    auto xdg = environmentVariable("XDG_CONFIG_HOME");
    if (xdg && !xdg->empty() && xdg->front() == '/') return *xdg + "/ledgerine";
    auto home = environmentVariable("HOME");
    if (home && !home->empty()) return *home + "/.config/ledgerine";
    return {};
}

std::string systemTempFolder() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        auto v = environmentVariable(name);
        if (v && !v->empty()) return *v;
    }
    return "/tmp";
}

TimeOfDay localTimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalOffset localOffsetAt(int64_t instant) {
    // A narrower time_t gets the offset at its last (or first) instant rather than a wrapped one.
    using Limits = std::numeric_limits<std::time_t>;
    if (instant > int64_t{Limits::max()}) instant = Limits::max();
    if (instant < int64_t{Limits::min()}) instant = Limits::min();
    std::time_t t = static_cast<std::time_t>(instant);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return {};
    return {static_cast<int32_t>(tm.tm_gmtoff), tm.tm_isdst > 0};
}

void writeStream(Stream stream, std::string_view text) {
    std::FILE* f = stream == Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

bool isTerminal(Stream stream) {
    return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

namespace {

// Set by the handler; reading and writing a lock-free atomic is safe in a signal handler.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onStopSignal(int) {
    stopRequested.store(true, std::memory_order_relaxed);
}

} // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on (the flag is read between pieces of work); the handler is then
    // back to the default, so a second signal ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return stopRequested.load(std::memory_order_relaxed);
}

void keepMemoryCompact() {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void sleepMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace ledgerine::platform
