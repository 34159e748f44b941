// The controller's workers: counted while they run, and waited for a bounded time.
#include "core/app/worker_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillory {
namespace {

using namespace std::chrono_literals;

// Holds workers until opened.
class Gate {
public:
    void wait() {
        std::unique_lock held(_lock);
        _changed.wait(held, [this] { return _open; });
    }
    void open() {
        {
            std::lock_guard held(_lock);
            _open = true;
        }
        _changed.notify_all();
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _open = false;
};

TEST(WorkerGroup, WaitsABoundedTimeForWorkersAndReportsThoseStillRunning) {
    WorkerGroup workers;
    EXPECT_TRUE(workers.wait_until_idle(0ms));
    auto gate = std::make_shared<Gate>();
    // What a job holds (here a stand-in for the desktop's notifier) is let go on its thread
    // before the group counts it as done, so whoever waited may release the rest.
    auto held_by_jobs = std::make_shared<int>(7);
    for (int i = 0; i < 3; ++i) {
        workers.spawn([gate, held = held_by_jobs] { gate->wait(); });
    }
    const std::weak_ptr<int> watch = held_by_jobs;
    held_by_jobs.reset();

    EXPECT_FALSE(workers.wait_until_idle(50ms));
    EXPECT_EQ(workers.running(), 3u);
    EXPECT_FALSE(watch.expired());

    gate->open();
    ASSERT_TRUE(workers.wait_until_idle(10s));
    EXPECT_EQ(workers.running(), 0u);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quillory
