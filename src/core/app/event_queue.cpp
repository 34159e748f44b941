#include "core/app/event_queue.h"

#include <utility>

namespace quillory {

EventQueue::EventQueue(std::function<void()> on_wake) : _on_wake(std::move(on_wake)) {}

void EventQueue::post(ControllerEvent event) {
    bool woke = false;
    {
        std::lock_guard lock(_mutex);
        _events.push_back(std::move(event));
        woke = std::exchange(_asleep, false);
    }
    if (woke && _on_wake) _on_wake();
}

bool EventQueue::sleep_if_empty() {
    std::lock_guard lock(_mutex);
    if (!_events.empty()) return false;
    _asleep = true;
    return true;
}

std::optional<ControllerEvent> EventQueue::try_pop() {
    std::lock_guard lock(_mutex);
    if (_events.empty()) return std::nullopt;
    ControllerEvent event = std::move(_events.front());
    _events.pop_front();
    return event;
}

bool EventQueue::empty() const {
    std::lock_guard lock(_mutex);
    return _events.empty();
}

}  // namespace quillory
