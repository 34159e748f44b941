#pragma once

#include <string>

#include "core/app/config.h"
#include "core/input/listener_services.h"

namespace quillory {

// The words the interface uses for the Globe key and for the permission the hotkey needs.
// On macOS the texts name the Globe key; on Linux the Menu key stands in for it, so every
// text that names the key names that one. On macOS the permission is Accessibility, granted
// in System Settings after the system's prompt; on Linux there is nothing to grant, the X
// server must offer the XInput2 and XTest extensions.
struct KeyWording {
    std::string globe_label;          // the hotkey label of "globe" and "fn"
    std::string globe_choice_title;   // the "Recording Hotkey" choice for "globe"
    std::string voice_command_title;  // the label at the end of "AI Commands"
    GlobeKeyNames key_names;          // the Globe listener's log lines
    std::string permission_prompted;  // logged when the permission is missing at start
    std::string permission_warning;   // the hint island's warning while it is missing
    std::string permission_item;      // the status menu's item while it is missing

    static KeyWording for_platform(Platform platform);
};

// The display label of a hotkey name in `wording`: the Globe names get the platform's
// Globe label, every other name the common table (`_hotkey_label`).
std::string hotkey_label(const std::string& hotkey, const KeyWording& wording);

}  // namespace quillory
