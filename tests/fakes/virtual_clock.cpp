#include "fakes/virtual_clock.h"

namespace quillory::test {

Clock::time_point VirtualClock::now() const {
    std::lock_guard lock(_mutex);
    return _now;
}

void VirtualClock::sleep_for(duration d) { advance(d); }

void VirtualClock::advance(duration d) {
    std::lock_guard lock(_mutex);
    if (d > duration::zero()) _now += d;
}

Clock::duration VirtualClock::elapsed() const {
    std::lock_guard lock(_mutex);
    return _now - _start;
}

}  // namespace quillory::test
