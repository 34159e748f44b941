#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/keyboard.h"

namespace quillory {

// The macOS copy, paste and undo chords, posted at the HID event tap so that the frontmost
// application receives them as if typed. Copy is the letter's key down and up with exactly
// the Command flag; paste and undo press Command, the letter and release both. The letter's key comes from the current keyboard layout, translated
// with Command held, so Dvorak, AZERTY and "Dvorak – QWERTY ⌘" users get the shortcut the
// application expects. Without the Accessibility permission macOS drops posted events
// silently, so every chord first checks it and throws instead. Needs the main thread (the
// layout lookup uses Text Input Sources).
class MacKeyboard final : public Keyboard {
public:
    void post_copy() override;
    void post_paste() override;
    void post_undo() override;
};

// The virtual key code that gives the shortcut of `letter` (a lower-case ASCII letter) in
// the current keyboard layout, or `fallback` (its ANSI position) when no layout maps it.
std::uint16_t mac_key_code_for(char letter, std::uint16_t fallback);

// The same lookup in the installed layout named by its input source identifier
// ("com.apple.keylayout.Dvorak"); absent when there is no such layout or no key types it.
std::optional<std::uint16_t> mac_key_code_in_layout(const std::string& input_source_id, char letter);

}  // namespace quillory
