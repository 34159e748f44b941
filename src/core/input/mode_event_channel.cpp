#include "core/input/mode_event_channel.h"

namespace quillory {

void ModeEventChannel::post(ModeEvent event) {
    {
        std::lock_guard lock(_mutex);
        _events.push_back(event);
    }
    _posted.notify_all();
}

std::optional<ModeEvent> ModeEventChannel::wait_next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    if (!_posted.wait_for(lock, timeout, [this] { return !_events.empty(); })) return std::nullopt;
    const ModeEvent event = _events.front();
    _events.pop_front();
    return event;
}

}  // namespace quillory
