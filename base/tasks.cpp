/*
 * Links each task's thread to its TaskState through a thread-local pointer, so stopRequested can
 * walk the chain of parents and see a drop of any ancestor. startThread records the starting
 * thread's task as the parent, runs the body, and stores any error with its place for Task::get to
 * raise again on the owner's thread. Progress guards its state with one mutex and wakes every
 * waiter on each change. The three waits share waitUntil and return a copy of the state seen under
 * the lock.
 */
#include "base/tasks.h"

namespace ledgerine::base {
namespace {

// The task whose thread this is; none on other threads.
thread_local const detail::TaskState* currentTask = nullptr;

} // namespace

bool stopRequested() {
    // A task's tasks end before it does, so the chain is alive while they run.
    for (const detail::TaskState* task = currentTask; task; task = task->parent)
        if (task->stop.load(std::memory_order_relaxed)) return true;
    return false;
}

unsigned concurrency() {
    return platform::processorCount();
}

namespace detail {

void carryPlace(const TaskState& state) {
    if (!state.place.cell.empty()) notePlace(PlacePart::Cell, state.place.cell);
    if (!state.place.sheet.empty()) notePlace(PlacePart::Sheet, state.place.sheet);
    if (!state.place.workbook.empty()) notePlace(PlacePart::Workbook, state.place.workbook);
}

platform::Thread startThread(std::shared_ptr<TaskState> state, std::function<void()> body) {
    // Read on the starting thread before the new thread exists, so the parent is the caller's
    // task, or null when the caller is no task's thread.
    state->parent = currentTask;
    return platform::Thread([state = std::move(state), body = std::move(body)]() mutable {
        currentTask = state.get();
        try {
            body();
        } catch (...) {
            state->error = std::current_exception();
            // Taken here because places are kept per thread; get() notes them again on the owner's
            // thread through carryPlace.
            state->place = takeErrorPlace();
        }
        currentTask = nullptr;
    });
}

} // namespace detail

void Progress::begin() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        begun_ = true;
    }
    changed_.notify_all();
}

void Progress::publish(uint64_t total) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A publish also counts as begun, so a producer need not call begin first.
        begun_ = true;
        seen_.available = total;
    }
    changed_.notify_all();
}

void Progress::finish(std::exception_ptr error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.done = true;
        seen_.error = std::move(error);
    }
    changed_.notify_all();
}

template <class Ready> Progress::Seen Progress::waitUntil(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, ready);
    return seen_;
}

Progress::Seen Progress::waitBegun() {
    return waitUntil([&] { return begun_ || seen_.done; });
}

Progress::Seen Progress::waitBeyond(uint64_t seen) {
    return waitUntil([&] { return seen_.available > seen || seen_.done; });
}

Progress::Seen Progress::waitDone() {
    return waitUntil([&] { return seen_.done; });
}

bool Progress::done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.done;
}

} // namespace ledgerine::base
