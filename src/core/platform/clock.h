#pragma once

#include <chrono>
#include <memory>

namespace quillory {

// Every wait the app's behaviour prescribes (paste pauses, minimum recording length,
// debounce) goes through a Clock, so tests can run the same code on virtual time.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    virtual void sleep_for(duration d) = 0;
};

// The real monotonic clock.
class SystemClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(duration d) override;
};

// One shared instance for production wiring.
std::shared_ptr<Clock> system_clock();

}  // namespace quillory
