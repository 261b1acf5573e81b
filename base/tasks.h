// Work on threads of their own, so that independent steps overlap while every result is still
// taken in program order. This unit is the only one that starts threads (platform::Thread) or
// waits on another.
//
// Task<T> runs a function on a new thread at once. get() waits for it and gives its result, or
// raises exactly the error it raised, with the place it arose (base/error_place.h). A task that is
// dropped before get() (work done ahead that is no longer wanted) is told to stop: on its thread
// stopRequested() turns true, so its long loops can end early; the destructor then waits for the
// thread, and the result or error is dropped unseen. The tasks a task starts are told too; they
// must end (be taken or dropped) before the task that started them does. Work that belongs to a
// task stays single-threaded code: it shares nothing writable with other threads except through
// Progress.
//
// Progress is a count of bytes that one thread (the producer) makes available, piece by piece,
// to others that follow it: a follower never learns of bytes before they are published, and
// learns how the producer ended (finished whole, or failed with an error).
//
// Raises: Task::get() the task's own error; nothing else here raises but std::system_error when
// the system refuses a thread.
#pragma once

#include "base/error_place.h"
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ledgerine::base {

// True on a task's thread once its task, or the task that started it, has been dropped; false
// on every other thread.
bool stopRequested();

// What a dropped task's long step raises to end early (stopIfDropped); its outcome is dropped
// unseen, so no report ever shows it.
class TaskDropped : public std::exception {
public:
    const char* what() const noexcept override { return "dropped"; }
};
inline void stopIfDropped() {
    if (stopRequested()) throw TaskDropped();
}

// How many tasks are worth running at once: the number of cores (1 when unknown).
unsigned concurrency();

namespace detail {

// What a task's thread and its owner share.
struct TaskState {
    std::atomic<bool> stop{false};
    const TaskState* parent = nullptr; // the task that started this one, if any
    std::exception_ptr error;          // written by the task's thread before it ends
    ErrorPlace place;                  // where the error arose, noted on the task's thread
};

// Notes the place of the task's error on the calling thread, as if it had arisen there.
void carryPlace(const TaskState& state);

// Runs body on a new thread with stopRequested() reading state's flag there.
platform::Thread startThread(std::shared_ptr<TaskState> state, std::function<void()> body);

} // namespace detail

template <class T> class Task {
public:
    Task() = default;
    template <class F> explicit Task(F&& fn) : state_(std::make_shared<detail::TaskState>()) {
        result_ = std::make_shared<std::optional<T>>();
        auto result = result_;
        thread_ = detail::startThread(
            state_, [result, fn = std::forward<F>(fn)]() mutable { result->emplace(fn()); });
    }
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
            result_ = std::move(other.result_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    ~Task() { drop(); }

    bool valid() const { return state_ != nullptr; }

    // Waits for the task; its result, or its error raised here. Once only.
    T get() {
        wait();
        auto state = std::move(state_);
        auto result = std::move(result_);
        if (state->error) {
            carryPlace(*state);
            std::rethrow_exception(state->error);
        }
        return std::move(**result);
    }

    // Tells the task to stop and waits for its thread; the outcome is dropped.
    void drop() noexcept {
        if (!state_) return;
        state_->stop.store(true, std::memory_order_relaxed);
        wait();
        state_.reset();
        result_.reset();
    }

private:
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<detail::TaskState> state_;
    std::shared_ptr<std::optional<T>> result_;
    platform::Thread thread_;
};

class Progress {
public:
    // What a follower knows: bytes available from the start, and whether the producer is done
    // (error null when it finished whole).
    struct Seen {
        uint64_t available = 0;
        bool done = false;
        std::exception_ptr error;
    };

    // Producer: the first total bytes are now available (totals only grow).
    void publish(uint64_t total);
    // Producer: no more bytes will come; error when it failed (followers then see it).
    void finish(std::exception_ptr error = nullptr);
    // Producer: the part exists now (before any byte); followers may start.
    void begin();

    // Follower: waits until the producer has begun or is done.
    Seen waitBegun();
    // Follower: waits until more than seen bytes are available or the producer is done.
    Seen waitBeyond(uint64_t seen);
    // Follower: waits until the producer is done.
    Seen waitDone();
    // Whether the producer is done, without waiting.
    bool done();

private:
    template <class Ready> Seen waitUntil(Ready ready);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false;
    Seen seen_;
};

} // namespace ledgerine::base
