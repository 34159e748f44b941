#pragma once

#include <mutex>

#include "core/platform/clock.h"

namespace quillory::test {

// Virtual time: `sleep_for` returns at once after moving the clock forward, so code that
// waits through a Clock runs instantly and the test can see how long it waited.
class ManualClock final : public Clock {
public:
    time_point now() const override;
    void sleep_for(duration d) override;
    void advance(duration d);
    // Total virtual time spent in `sleep_for`.
    duration slept() const;

private:
    mutable std::mutex _mutex;
    time_point _now{};
    duration _slept{};
};

}  // namespace quillory::test
