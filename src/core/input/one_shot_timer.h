#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillory {

// A pending one-shot action. `cancel` keeps the action from running when it has not
// started yet; it never waits for an action that is already running (that one completes).
// Dropping the handle does not cancel the action.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void cancel() = 0;
};

// Starts one-shot actions after a delay, each on a thread other than the caller's.
// Tests substitute a scheduler on virtual time.
class OneShotScheduler {
public:
    virtual ~OneShotScheduler() = default;
    virtual std::unique_ptr<OneShotTimer> start_one_shot(std::chrono::milliseconds delay,
                                                         std::function<void()> action) = 0;
};

}  // namespace quillory
