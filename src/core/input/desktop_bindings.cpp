/*
 * Writes key-binding text for Sway or Hyprland that turns holding a key into press and release
 * commands of the given program. compositor_bindings translates the hotkey to a desktop key name,
 * asks hotkey_modes which modes it can start, and adds a pair of lines for each. The functions
 * keep no state; both lookups normalise the hotkey name themselves, so callers may pass it in any
 * case or in angle brackets.
 */
#include "core/input/desktop_bindings.h"

#include "core/input/hotkey_listener.h"

namespace quillory {
namespace {

bool is_globe(const std::string& name) { return name == "globe" || name == "fn"; }

// The modifier a mode holds with the key, in each notation ("" for none).
std::string modifier(BindingsSyntax syntax, HotkeyMode mode) {
    switch (mode) {
        case HotkeyMode::dictate: return "";
        // Sway joins modifier and key with a plus, so the plus is part of the prefix; Hyprland
        // puts them in separate comma-delimited fields and takes the bare name.
        case HotkeyMode::command: return syntax == BindingsSyntax::sway ? "Shift+" : "SHIFT";
        case HotkeyMode::friendly: return syntax == BindingsSyntax::sway ? "Mod1+" : "ALT";
    }
    return "";
}

std::string command(const std::string& program, const char* action, HotkeyMode mode) {
    return program + " --" + action + " " + std::string(hotkey_mode_name(mode));
}

}  // namespace

std::string desktop_key_name(const std::string& hotkey) {
    const std::string name = HotkeyListener::normalise_name(hotkey);
    if (is_globe(name)) return "Menu";
    if (name == "alt_r") return "Alt_R";
    if (name == "ctrl_r") return "Control_R";
    if (name == "cmd_r") return "Super_R";
    // The map lookup limits this to function keys the listener knows: "f5" gives "F5", while "f13"
    // falls through.
    if (name.size() >= 2 && name[0] == 'f' && HotkeyListener::_VK_MAP.count(name) != 0) return "F" + name.substr(1);
    // Returns the caller's own spelling, not the normalised one, because keysym names are
    // case-sensitive.
    return hotkey;
}

std::vector<HotkeyMode> hotkey_modes(const std::string& hotkey) {
    const std::string name = HotkeyListener::normalise_name(hotkey);
    if (is_globe(name)) return {HotkeyMode::dictate, HotkeyMode::command, HotkeyMode::friendly};
    if (name == "ctrl_r") return {HotkeyMode::dictate};
    return {HotkeyMode::dictate, HotkeyMode::command};
}

std::string compositor_bindings(BindingsSyntax syntax, const std::string& hotkey, const std::string& program) {
    const std::string key = desktop_key_name(hotkey);
    std::string text = syntax == BindingsSyntax::sway
                           ? "# Quillory: hold " + key + " to dictate (add to ~/.config/sway/config, then reload Sway)\n"
                           : "# Quillory: hold " + key + " to dictate (add to ~/.config/hypr/hyprland.conf)\n";
    for (const HotkeyMode mode : hotkey_modes(hotkey)) {
        const std::string mod = modifier(syntax, mode);
        if (syntax == BindingsSyntax::sway) {
            // Without --no-repeat, key repeat would run the press command again and again while
            // the key is held.
            text += "bindsym --no-repeat " + mod + key + " exec " + command(program, "press", mode) + "\n";
            text += "bindsym --release " + mod + key + " exec " + command(program, "release", mode) + "\n";
        } else {
            // For dictation the modifier field stays empty but its comma remains, as in "bind = ,
            // Menu, exec, ...".
            text += "bind = " + mod + ", " + key + ", exec, " + command(program, "press", mode) + "\n";
            text += "bindr = " + mod + ", " + key + ", exec, " + command(program, "release", mode) + "\n";
        }
    }
    return text;
}

std::string bindings_desktop_name(BindingsSyntax syntax) { return syntax == BindingsSyntax::sway ? "Sway" : "Hyprland"; }

}  // namespace quillory
