#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/platform/desktop.h"

namespace quillory {

// The main thread's drain of the controller's queue, on a repeating timer that runs only
// while events wait: `wake` (any thread) starts it, and a tick whose drain leaves the queue
// asleep stops it. An idle app thus has no timer waking it 20 times a second, while queued
// events keep the drain's cadence. Ticks are timers, so a pause that holds timers (a modal
// dialog, the hotkey switch) holds the drain too.
class EventDrainTimer : public std::enable_shared_from_this<EventDrainTimer> {
public:
    // `drain` (main thread) handles what is queued and returns true when the queue went to sleep.
    EventDrainTimer(std::shared_ptr<Desktop> desktop, std::chrono::milliseconds period, std::function<bool()> drain);

    // Any thread. From another thread the start is posted to the main thread.
    void wake();
    // Main thread: cancels the timer; later wakes start nothing (the drain's owner is gone).
    void stop();

private:
    void _start();
    void _tick();

    const std::shared_ptr<Desktop> _desktop;
    const std::chrono::milliseconds _period;
    const std::function<bool()> _drain;
    const std::thread::id _main_thread = std::this_thread::get_id();
    // Main thread only:
    std::optional<Desktop::TimerId> _timer;
    bool _stopped = false;
};

}  // namespace quillory
