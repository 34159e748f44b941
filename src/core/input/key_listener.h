#pragma once

#include <functional>

namespace quillory {

// The six entry callbacks a hotkey listener calls on its own threads. Absent ones are
// simply not called (a named-key listener never has the friendly pair).
struct ListenerCallbacks {
    std::function<void()> on_key_press;
    std::function<void()> on_key_release;
    std::function<void()> on_command_press;
    std::function<void()> on_command_release;
    std::function<void()> on_friendly_press;
    std::function<void()> on_friendly_release;
};

// What the controller needs of a hotkey listener (GlobeKeyListener or HotkeyListener).
class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Forget any press being tracked.
    virtual void reset_state() = 0;
};

}  // namespace quillory
