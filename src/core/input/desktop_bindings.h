#pragma once

#include <string>
#include <vector>

#include "core/input/hotkey_mode.h"

namespace quillory {

// The key of a hotkey name as desktops name keys (xkb keysym names): "Menu" for the Globe
// key's stand-in, "Alt_R", "Control_R", "Super_R", "F1".."F12"; an unknown name is its own.
std::string desktop_key_name(const std::string& hotkey);

// The modes the listener of `hotkey` can start, in the order dictate, command, friendly:
// all three for the Globe key, dictate and command for the other keys (no friendly mode
// there), and dictate alone for Right Control (Shift selects nothing with it).
std::vector<HotkeyMode> hotkey_modes(const std::string& hotkey);

// The notation of a compositor's own key bindings.
enum class BindingsSyntax { sway, hyprland };

// Ready-made bindings that run `program`'s control commands while the key of `hotkey` is
// held: for each mode the hotkey can start, one binding on press and one on release, the
// mode's modifier (Shift for command, Alt for friendly) held with the key. Lines end in a
// newline; the first is a comment saying where they go.
std::string compositor_bindings(BindingsSyntax syntax, const std::string& hotkey, const std::string& program);

// "Sway" or "Hyprland".
std::string bindings_desktop_name(BindingsSyntax syntax);

}  // namespace quillory
