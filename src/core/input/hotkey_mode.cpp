#include "core/input/hotkey_mode.h"

namespace quillory {

std::string_view hotkey_mode_name(HotkeyMode mode) {
    switch (mode) {
        case HotkeyMode::dictate: return "dictate";
        case HotkeyMode::command: return "command";
        case HotkeyMode::friendly: return "friendly";
    }
    return "dictate";
}

std::optional<HotkeyMode> hotkey_mode_from_name(std::string_view name) {
    for (const HotkeyMode mode : ALL_HOTKEY_MODES) {
        if (hotkey_mode_name(mode) == name) return mode;
    }
    return std::nullopt;
}

}  // namespace quillory
