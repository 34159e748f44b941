#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "core/app/controller_event.h"

namespace quillory {

// The controller's event queue: unbounded, safe for any number of producer threads, with
// the main thread as its only consumer. Events come out in the order they were posted.
// `try_pop` never waits, so a drain that pops until empty also handles the events posted
// while it runs.
class EventQueue {
public:
    void post(ControllerEvent event);
    std::optional<ControllerEvent> try_pop();
    bool empty() const;

private:
    mutable std::mutex _mutex;
    std::deque<ControllerEvent> _events;
};

}  // namespace quillory
