#pragma once

#include <memory>

#include "core/input/one_shot_timer.h"

namespace quillory {

// Runs each action on a detached thread of its own once the delay has passed, so a
// pending action never keeps the process alive and never blocks its caller. The action
// owns whatever it needs (it may outlive the object that scheduled it).
class ThreadOneShotScheduler final : public OneShotScheduler {
public:
    std::unique_ptr<OneShotTimer> start_one_shot(std::chrono::milliseconds delay,
                                                 std::function<void()> action) override;
};

// One shared instance for production wiring (the scheduler holds no state).
std::shared_ptr<OneShotScheduler> thread_one_shot_scheduler();

}  // namespace quillory
