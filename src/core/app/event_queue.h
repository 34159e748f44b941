#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/app/controller_event.h"

namespace quillory {

// The controller's event queue: unbounded, safe for any number of producer threads, with
// the main thread as its only consumer. Events come out in the order they were posted.
// `try_pop` never waits, so a drain that pops until empty also handles the events posted
// while it runs.
//
// The queue sleeps until an event arrives: the post that wakes it calls `on_wake` (on the
// posting thread, outside the queue's lock), so the consumer needs no polling while nothing
// happens. The consumer puts it back to sleep with `sleep_if_empty` once it has drained it.
class EventQueue {
public:
    explicit EventQueue(std::function<void()> on_wake = {});

    void post(ControllerEvent event);
    std::optional<ControllerEvent> try_pop();
    bool empty() const;
    // True, and asleep until the next post, when nothing is queued.
    bool sleep_if_empty();

private:
    const std::function<void()> _on_wake;
    mutable std::mutex _mutex;
    std::deque<ControllerEvent> _events;
    bool _asleep = true;
};

}  // namespace quillory
