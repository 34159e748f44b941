#pragma once

#include <optional>
#include <string_view>

namespace quillory {

// The three recording modes a hotkey can start, as named on the command line and in the
// desktop's shortcut settings.
enum class HotkeyMode { dictate, command, friendly };

inline constexpr HotkeyMode ALL_HOTKEY_MODES[] = {HotkeyMode::dictate, HotkeyMode::command, HotkeyMode::friendly};

std::string_view hotkey_mode_name(HotkeyMode mode);
// "dictate", "command" or "friendly", exactly; anything else has no mode.
std::optional<HotkeyMode> hotkey_mode_from_name(std::string_view name);

}  // namespace quillory
