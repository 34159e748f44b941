#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <string>

#include "core/platform/keyboard.h"
#include "platform_linux/x11/x11_display.h"

namespace quillory {

// How long a chord waits for the user to let go of modifier keys still held (Shift held
// with the paste chord would turn Control+V into Control+Shift+V). A modifier still down
// after that means the chord is not sent at all.
inline constexpr std::chrono::milliseconds MODIFIER_RELEASE_TIMEOUT{300};
inline constexpr std::chrono::milliseconds MODIFIER_POLL_INTERVAL{10};

// The X11 copy, paste and undo chords sent through the XTest extension to whichever window
// has the keyboard focus: Control+C, Control+V and Control+Z, except in a terminal window,
// which reads those as interrupt, literal next character and suspend. A terminal gets
// Control+Shift+C and Control+Shift+V and never an undo chord.
//
// The letter key is looked up in the keyboard mapping current at each chord, so Dvorak or
// AZERTY users get the key that types that letter for them. Owns its connection; throws
// std::runtime_error, having sent nothing, when a chord cannot or must not be sent.
class XTestKeyboard final : public Keyboard {
public:
    // Connects to `display_name` ($DISPLAY when empty); throws std::runtime_error when the
    // display cannot be opened or lacks the XTest extension.
    explicit XTestKeyboard(const std::string& display_name = {});

    void post_copy() override;
    void post_paste() override;
    void post_undo() override;

private:
    enum class Chord { copy, paste, undo };
    void _post_chord(Chord chord);
    void _refresh_keyboard_mapping();
    // The name of a modifier key the user still holds after the wait; "" once none is.
    std::string _wait_for_modifiers_released();
    std::string _held_modifier();

    std::mutex _mutex;
    X11DisplayPtr _display;
};

}  // namespace quillory
