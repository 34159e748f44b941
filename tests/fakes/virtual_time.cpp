#include "fakes/virtual_time.h"

#include <algorithm>
#include <atomic>

namespace quillory::test {
namespace {

class VirtualTimer final : public OneShotTimer {
public:
    explicit VirtualTimer(std::shared_ptr<std::atomic<bool>> cancelled) : _cancelled(std::move(cancelled)) {}
    void cancel() override { _cancelled->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> _cancelled;
};

}  // namespace

// A non-zero start, so code that treats the clock's epoch specially is exercised.
VirtualTime::VirtualTime() : _origin(time_point{} + std::chrono::hours(1)), _now(_origin) {}

Clock::time_point VirtualTime::now() const {
    std::lock_guard lock(_mutex);
    return _now;
}

void VirtualTime::sleep_for(duration d) { advance(d); }

std::unique_ptr<OneShotTimer> VirtualTime::start_one_shot(std::chrono::milliseconds delay,
                                                          std::function<void()> action) {
    std::lock_guard lock(_mutex);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _entries.push_back({_now + delay, _next_order++, std::move(action), cancelled});
    return std::make_unique<VirtualTimer>(std::move(cancelled));
}

void VirtualTime::advance(duration d) {
    std::unique_lock lock(_mutex);
    const auto end = _now + d;
    for (;;) {
        std::erase_if(_entries, [](const Entry& e) { return e.cancelled->load(); });
        auto next = std::min_element(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == _entries.end() || next->deadline > end) break;
        _now = std::max(_now, next->deadline);
        auto action = std::move(next->action);
        _entries.erase(next);
        // The action runs unlocked: it may start or cancel timers itself.
        lock.unlock();
        action();
        lock.lock();
    }
    _now = end;
}

std::int64_t VirtualTime::elapsed_ms() const {
    std::lock_guard lock(_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(_now - _origin).count();
}

std::size_t VirtualTime::pending() const {
    std::lock_guard lock(_mutex);
    return static_cast<std::size_t>(
        std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return !e.cancelled->load(); }));
}

void VirtualTime::discard_pending() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(_mutex);
        dropped.swap(_entries);
    }
}

}  // namespace quillory::test
