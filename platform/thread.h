// A thread of the system's: the one way the program starts one. It runs a function apart from
// its starter until join(); an owner that goes away, or is given another thread, waits for its
// own first, so no thread outlives the object that started it.
//
// Raises: std::system_error when the system refuses a thread (the constructor) or a wait.
#pragma once

#include <functional>
#include <thread>

namespace ledgerine::platform {

class Thread {
public:
    Thread() = default;
    // Starts body on a new thread at once.
    explicit Thread(std::function<void()> body);
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    // True from the start until join().
    bool joinable() const noexcept { return thread_.joinable(); }
    // Waits until the function has returned.
    void join();

private:
    std::thread thread_;
};

// How many threads the machine runs at once: its cores, 1 when unknown.
unsigned processorCount();

} // namespace ledgerine::platform
