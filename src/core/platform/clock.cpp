#include "core/platform/clock.h"

#include <thread>

namespace quillory {

void SystemClock::sleep_for(duration d) { std::this_thread::sleep_for(d); }

std::shared_ptr<Clock> system_clock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace quillory
