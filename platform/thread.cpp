/*
 * Wraps std::thread so that move-assignment and destruction first join the thread already held, so
 * it is never left running.
 */
#include "platform/thread.h"

#include <utility>

namespace ledgerine::platform {

Thread::Thread(std::function<void()> body) : thread_(std::move(body)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Joining first avoids std::thread's terminate when a joinable thread is assigned over.
        if (thread_.joinable()) thread_.join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Thread::~Thread() {
    if (thread_.joinable()) thread_.join();
}

void Thread::join() {
    thread_.join();
}

unsigned processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

} // namespace ledgerine::platform
