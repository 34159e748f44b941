/*
 * Checks ThreadOneShotScheduler on real threads and the real clock: when and where an action runs,
 * and what dropping or cancelling its handle does. The actions signal promises and the tests wait
 * on the matching futures with a time limit, so an action that never runs fails the test instead
 * of hanging it.
 */
#include "core/input/thread_one_shot_scheduler.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace quillory {
namespace {

using namespace std::chrono_literals;

TEST(ThreadOneShotScheduler, RunsTheActionOnAnotherThreadAfterTheDelay) {
    ThreadOneShotScheduler scheduler;
    std::promise<std::thread::id> ran;
    // Read before scheduling, so the measured time cannot come out shorter than the delay itself.
    const auto started = std::chrono::steady_clock::now();
    auto timer = scheduler.start_one_shot(50ms, [&ran] { ran.set_value(std::this_thread::get_id()); });
    auto fired = ran.get_future();
    ASSERT_EQ(fired.wait_for(5s), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_NE(fired.get(), std::this_thread::get_id());
}

TEST(ThreadOneShotScheduler, DroppingTheHandleDoesNotCancel) {
    ThreadOneShotScheduler scheduler;
    // The action shares ownership of the promise, so it can still set it if the test has already
    // given up waiting.
    auto ran = std::make_shared<std::promise<void>>();
    auto fired = ran->get_future();
    scheduler.start_one_shot(10ms, [ran] { ran->set_value(); }).reset();
    EXPECT_EQ(fired.wait_for(5s), std::future_status::ready);
}

TEST(ThreadOneShotScheduler, CancelBeforeTheDeadlinePreventsTheAction) {
    ThreadOneShotScheduler scheduler;
    // The test keeps its own reference to the promise. If cancelling destroys the action, the
    // future still stays unready instead of reporting a broken promise.
    auto ran = std::make_shared<std::promise<void>>();
    auto fired = ran->get_future();
    auto timer = scheduler.start_one_shot(100ms, [ran] { ran->set_value(); });
    timer->cancel();
    // Absence can only be shown by waiting well past the deadline.
    EXPECT_EQ(fired.wait_for(400ms), std::future_status::timeout);
}

TEST(ThreadOneShotScheduler, CancelNeverWaitsForARunningAction) {
    ThreadOneShotScheduler scheduler;
    auto entered = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    auto entered_future = entered->get_future();
    auto finished_future = finished->get_future();
    // The entered promise proves that the action is running before cancel is called, and release
    // holds it there. A cancel that waited for the action would deadlock, because release is set
    // only afterwards.
    auto timer = scheduler.start_one_shot(1ms, [entered, release, finished] {
        entered->set_value();
        release->get_future().wait();
        finished->set_value();
    });
    ASSERT_EQ(entered_future.wait_for(5s), std::future_status::ready);
    timer->cancel();  // returns although the action is blocked
    release->set_value();
    EXPECT_EQ(finished_future.wait_for(5s), std::future_status::ready);  // and it still completes
}

}  // namespace
}  // namespace quillory
