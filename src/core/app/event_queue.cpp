#include "core/app/event_queue.h"

#include <utility>

namespace quillory {

void EventQueue::post(ControllerEvent event) {
    std::lock_guard lock(_mutex);
    _events.push_back(std::move(event));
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
