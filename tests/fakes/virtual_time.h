#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/input/one_shot_timer.h"
#include "core/platform/clock.h"

namespace quillory::test {

// Virtual time for timing logic: a Clock whose time moves only when the test says so,
// and a one-shot scheduler whose actions run on the test's thread, each at its own
// virtual moment, as the test advances time.
class VirtualTime final : public Clock, public OneShotScheduler {
public:
    VirtualTime();

    time_point now() const override;
    // Advances virtual time (running what falls due), like a real sleep would.
    void sleep_for(duration d) override;
    std::unique_ptr<OneShotTimer> start_one_shot(std::chrono::milliseconds delay,
                                                 std::function<void()> action) override;

    // Moves time forward by `d`, running every action that falls due in deadline order;
    // during an action `now` is that action's deadline.
    void advance(duration d);
    // Milliseconds since this virtual clock was made.
    std::int64_t elapsed_ms() const;
    std::size_t pending() const;
    // Drops every pending action (and what it holds) without running it.
    void discard_pending();

private:
    struct Entry {
        time_point deadline;
        std::uint64_t order;
        std::function<void()> action;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    mutable std::mutex _mutex;
    time_point _origin;
    time_point _now;
    std::uint64_t _next_order = 0;
    std::vector<Entry> _entries;
};

}  // namespace quillory::test
