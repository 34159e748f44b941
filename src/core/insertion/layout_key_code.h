#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillory {

// What one key of a keyboard layout types when pressed alone, or with Command held: the
// characters (UTF-16), empty when it types nothing.
using LayoutTranslate = std::function<std::u16string(std::uint16_t key_code, bool with_command)>;

// The virtual key codes a layout is asked about (every key of a Mac keyboard).
inline constexpr std::uint16_t LAYOUT_KEY_CODE_COUNT = 128;

// The key that gives the shortcut of `letter` (an ASCII letter, either case) in a layout:
// first the key that types the letter with Command held, since layouts such as "Dvorak –
// QWERTY ⌘" switch to QWERTY under Command and applications read the shortcut that way;
// then the key that types it alone. Of several keys, the lowest code. Absent when no key
// types the letter.
std::optional<std::uint16_t> layout_key_code_for(char letter, const LayoutTranslate& translate);

}  // namespace quillory
