/*
 * Checks the order, limit, refusals and teardown of TaskRunner with real worker threads. Promises
 * tell the test how far the worker has come, and a blocked task holds the queue in a known state
 * while push() is tried.
 */
#include <hidl/TaskRunner.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace android {
namespace hardware {
namespace details {
namespace {

using namespace std::chrono_literals;

TEST(TaskRunnerTest, RunsInOrderOnOneThread) {
    TaskRunner runner;
    runner.start(100);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(runner.push([&, i] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            if (i == 9)
                done.set_value();
        }));
    }
    // The last task sets the promise, so all ten have been recorded by now; the time limit keeps a
    // lost task from hanging the test.
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (auto id : threads)
        EXPECT_TRUE(id == threads.front());
    EXPECT_TRUE(threads.front() != std::this_thread::get_id());
}

TEST(TaskRunnerTest, RefusesBeyondLimitOfWaitingTasks) {
    TaskRunner runner;
    runner.start(3);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    ASSERT_TRUE(runner.push([&] {
        started.set_value();
        releaseFuture.wait();
    }));
    // The blocking task must have left the queue first, or it would take one of the three places
    // and the third push below would fail.
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(runner.push([&] { ++ran; }));
    // Adds 100, so a wrongly accepted task would show in the final count as 103 and not 3.
    EXPECT_FALSE(runner.push([&] { ran += 100; }));
    std::promise<void> last;
    release.set_value();
    // Room again once the queue drains.
    while (!runner.push([&] { last.set_value(); }))
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ran, 3);
}

TEST(TaskRunnerTest, RefusesWhenNotStartedOrEmpty) {
    TaskRunner runner;
    EXPECT_FALSE(runner.push([] {}));
    runner.start(1);
    EXPECT_FALSE(runner.push(TaskRunner::Task()));
}

TEST(TaskRunnerTest, DestructionDoesNotWaitForBlockedTask) {
    std::promise<void> release;
    std::shared_future<void> f = release.get_future().share();
    std::promise<void> started;
    {
        TaskRunner runner;
        runner.start(10);
        ASSERT_TRUE(runner.push([f, &started] {
            started.set_value();
            f.wait();
        }));
        ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
        // Waits behind the blocked task, so the destructor has to discard it; were it run after
        // the release, it would fail the test.
        EXPECT_TRUE(runner.push([] { ADD_FAILURE() << "dropped task ran"; }));
    }
    release.set_value();
    std::this_thread::sleep_for(5ms);
}

}  // namespace
}  // namespace details
}  // namespace hardware
}  // namespace android
