/*
 * Tests Task, which runs a function on its own thread, hands back its result or rethrows its error
 * from get(), and, when dropped or destroyed before being taken, tells the thread to stop and
 * waits for it. It also tests Progress, through which one thread publishes a growing byte count
 * while another waits for it to advance, and the concurrency count.
 */
#include "base/tasks.h"
#include "errors/errors.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace ledgerine::base {
namespace {

using errors::InvalidXlsxFileError;
using errors::IOError;
using errors::ValueError;

using namespace std::chrono_literals;

TEST(Task, ResultsAndErrorsAreTakenInTheOrderAsked) {
    // The later tasks finish first; what get() gives does not depend on it.
    std::vector<Task<std::string>> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.emplace_back([i] {
            // Sleeps of 40, 30, 20 and 10 ms make task 3 finish first and task 0 last.
            std::this_thread::sleep_for(std::chrono::milliseconds(40 - 10 * i));
            if (i == 2) throw ValueError("invalid integer: x" + std::to_string(i));
            return "sheet" + std::to_string(i);
        });
    }
    EXPECT_EQ(tasks[0].get(), "sheet0");
    EXPECT_EQ(tasks[1].get(), "sheet1");
    try {
        tasks[2].get();
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.report(), "invalid integer: x2 [ValueError]");
    }
    EXPECT_EQ(tasks[3].get(), "sheet3");
}

TEST(Task, DroppedTaskIsToldToStopAndItsErrorIsNeverSeen) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    std::atomic<int> steps{0};
    {
        Task<int> ahead([&] {
            started = true;
            // A long step that polls, as a reader does between rows.
            while (steps < 1000000) {
                stopIfDropped();
                ++steps;
                std::this_thread::sleep_for(1ms);
            }
            return 1;
        });
        while (!started)
            std::this_thread::yield();
        EXPECT_FALSE(stopRequested()); // only the task's own thread sees its flag
        // The task's TaskDropped ends it; nothing reaches this thread.
        try {
            ahead.drop();
        } catch (...) {
            ADD_FAILURE() << "an error of a dropped task came through";
        }
        // Fewer than a million steps shows the loop was cut short by the drop; running to the end
        // would take over 16 minutes at 1 ms a step.
        sawStop = steps < 1000000;
    }
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(stopRequested());
}

TEST(Task, DestructorDropsWorkNotTaken) {
    std::atomic<bool> ended{false};
    {
        // The task ends only once told to stop, so leaving the block must drop it; its IOError
        // comes after the drop and must not escape the destructor.
        Task<int> ahead([&] {
            while (!stopRequested())
                std::this_thread::sleep_for(1ms);
            ended = true;
            throw IOError("cannot write to stream");
            return 0;
        });
    }
    // The thread has ended by the time the owner is gone.
    EXPECT_TRUE(ended);
}

TEST(Task, TasksStartedByADroppedTaskAreToldToStopToo) {
    std::atomic<bool> childStarted{false};
    std::atomic<bool> childSawStop{false};
    {
        Task<int> parent([&] {
            // The parent waits for its child; only the child can notice the drop.
            Task<int> child([&] {
                childStarted = true;
                // The loop is bounded at 5000 steps of 1 ms, so without a stop the child returns
                // on its own after about five seconds and childSawStop stays false.
                for (int i = 0; i < 5000 && !stopRequested(); ++i)
                    std::this_thread::sleep_for(1ms);
                childSawStop = stopRequested();
                return 0;
            });
            return child.get();
        });
        while (!childStarted)
            std::this_thread::yield();
    }
    EXPECT_TRUE(childSawStop);
}

TEST(Progress, FollowerNeverLearnsOfBytesBeforeTheyArePublished) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        Progress progress;
        std::atomic<uint64_t> published{0};
        constexpr uint64_t last = 2000;
        Task<int> producer([&] {
            progress.begin();
            for (uint64_t total = 1; total <= last; ++total) {
                // What the follower may read is in place before it is published.
                published = total;
                progress.publish(total);
                if (total % 100 == 0) std::this_thread::yield();
            }
            progress.finish(fails ? std::make_exception_ptr(InvalidXlsxFileError(
                                        "[ZIP] Can't read entry: xl/worksheets/sheet1.xml"))
                                  : nullptr);
            return 0;
        });
        progress.waitBegun();
        uint64_t seen = 0;
        for (;;) {
            // waitBeyond returns once more than seen bytes are available or the work is done, so
            // an unchanged count means done and ends the loop.
            Progress::Seen now = progress.waitBeyond(seen);
            ASSERT_LE(now.available, published.load());
            ASSERT_GE(now.available, seen);
            if (now.available == seen) {
                ASSERT_TRUE(now.done);
                EXPECT_EQ(now.error != nullptr, fails);
                break;
            }
            seen = now.available;
        }
        // All 2000 counts are seen in the end, whether or not the producer finished with an error.
        EXPECT_EQ(seen, last);
        EXPECT_TRUE(progress.waitDone().done);
        producer.get();
    }
}

TEST(Concurrency, AtLeastOne) {
    EXPECT_GE(concurrency(), 1u);
}

} // namespace
} // namespace ledgerine::base
