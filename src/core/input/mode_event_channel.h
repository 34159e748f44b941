#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "core/input/hotkey_mode.h"

namespace quillory {

// A press, release or toggle of a recording mode that did not come from a key the program
// watches itself: a desktop's global shortcut, or a control command from another process.
struct ModeEvent {
    enum class Action { press, release, toggle };
    HotkeyMode mode = HotkeyMode::dictate;
    Action action = Action::press;
};

// Hands mode events from whoever receives them (any thread) to the listening thread of the
// hotkey listener, in posting order.
class ModeEventChannel {
public:
    void post(ModeEvent event);
    // The next event, or nothing once `timeout` has passed without one.
    std::optional<ModeEvent> wait_next(std::chrono::milliseconds timeout);

private:
    std::mutex _mutex;
    std::condition_variable _posted;
    std::deque<ModeEvent> _events;
};

}  // namespace quillory
