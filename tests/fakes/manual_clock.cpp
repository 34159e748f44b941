#include "fakes/manual_clock.h"

namespace quillory::test {

Clock::time_point ManualClock::now() const {
    std::lock_guard lock(_mutex);
    return _now;
}

void ManualClock::sleep_for(duration d) {
    std::lock_guard lock(_mutex);
    _now += d;
    _slept += d;
}

void ManualClock::advance(duration d) {
    std::lock_guard lock(_mutex);
    _now += d;
}

Clock::duration ManualClock::slept() const {
    std::lock_guard lock(_mutex);
    return _slept;
}

}  // namespace quillory::test
