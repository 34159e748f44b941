#pragma once

#include <chrono>
#include <mutex>

#include "core/platform/clock.h"

namespace quillory::test {

// Virtual time for tests: `sleep_for` returns at once and moves the clock forward by
// exactly the requested duration. Thread-safe.
class VirtualClock final : public Clock {
public:
    time_point now() const override;
    void sleep_for(duration d) override;
    void advance(duration d);
    // Time passed since the clock was made.
    duration elapsed() const;

private:
    mutable std::mutex _mutex;
    time_point _start{std::chrono::hours(1)};
    time_point _now{_start};
};

}  // namespace quillory::test
