#pragma once

#include <cstdint>

#include "core/platform/keyboard.h"

namespace quillory {

// The macOS copy, paste and undo chords, posted at the HID event tap so that the frontmost
// application receives them as if typed. Copy is key code 8 with exactly the Command flag;
// paste and undo press Command, the letter and release both, with the letter's key looked
// up in the current keyboard layout so Dvorak or AZERTY users get the key that types it.
// Needs the Accessibility permission (without it macOS drops the events silently) and the
// main thread (the layout lookup uses Text Input Sources).
class MacKeyboard final : public Keyboard {
public:
    void post_copy() override;
    void post_paste() override;
    void post_undo() override;
};

// The virtual key code that types `letter` (a lower-case ASCII letter) in the current
// keyboard layout, or `fallback` (its ANSI position) when no layout maps it.
std::uint16_t mac_key_code_for(char letter, std::uint16_t fallback);

}  // namespace quillory
