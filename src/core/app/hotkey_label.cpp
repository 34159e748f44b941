#include "core/app/hotkey_label.h"

#include <array>
#include <string_view>
#include <utility>

namespace quillory {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> _HOTKEY_LABELS{{
    {"globe", "\U0001F310 Globe"},
    {"fn", "\U0001F310 Globe"},
    {"alt_r", "Right Alt"},
    {"ctrl_r", "Right Ctrl"},
    {"cmd_r", "Right \u2318"},
}};

}  // namespace

std::string _hotkey_label(const std::string& hotkey) {
    for (const auto& [name, label] : _HOTKEY_LABELS) {
        if (name == hotkey) return std::string(label);
    }
    return hotkey;
}

}  // namespace quillory
