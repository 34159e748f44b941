#include "core/input/thread_one_shot_scheduler.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillory {
namespace {

// Shared by the handle and the timer thread; whichever lives longer frees it.
struct TimerShared {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
};

class ThreadOneShotTimer final : public OneShotTimer {
public:
    explicit ThreadOneShotTimer(std::shared_ptr<TimerShared> shared) : _shared(std::move(shared)) {}

    void cancel() override {
        {
            std::lock_guard lock(_shared->mutex);
            _shared->cancelled = true;
        }
        _shared->wake.notify_all();
    }

private:
    std::shared_ptr<TimerShared> _shared;
};

}  // namespace

std::unique_ptr<OneShotTimer> ThreadOneShotScheduler::start_one_shot(std::chrono::milliseconds delay,
                                                                     std::function<void()> action) {
    auto shared = std::make_shared<TimerShared>();
    const auto deadline = std::chrono::steady_clock::now() + delay;
    std::thread([shared, deadline, action = std::move(action)] {
        {
            std::unique_lock lock(shared->mutex);
            if (shared->wake.wait_until(lock, deadline, [&] { return shared->cancelled; })) return;
        }
        // Past this point a cancel no longer stops the action, and does not wait for it.
        try {
            action();
        } catch (...) {
            // A detached thread must not end the process; the action reports its own failures.
        }
    }).detach();
    return std::make_unique<ThreadOneShotTimer>(std::move(shared));
}

std::shared_ptr<OneShotScheduler> thread_one_shot_scheduler() {
    static const auto scheduler = std::make_shared<ThreadOneShotScheduler>();
    return scheduler;
}

}  // namespace quillory
