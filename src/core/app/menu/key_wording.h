#pragma once

#include <string>

#include "core/app/config.h"

namespace quillory {

// The words the interface uses for the Globe key. On macOS the texts name the Globe key;
// on Linux the Menu key stands in for it, so every text that names the key names that one.
struct KeyWording {
    std::string globe_label;          // the hotkey label of "globe" and "fn"
    std::string globe_choice_title;   // the "Recording Hotkey" choice for "globe"
    std::string voice_command_title;  // the label at the end of "AI Commands"

    static KeyWording for_platform(Platform platform);
};

// The display label of a hotkey name in `wording`: the Globe names get the platform's
// Globe label, every other name the common table (`_hotkey_label`).
std::string hotkey_label(const std::string& hotkey, const KeyWording& wording);

}  // namespace quillory
