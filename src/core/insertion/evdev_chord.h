#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillory {

// The chords synthesised into the focused application.
enum class Chord { copy, paste, undo };

// Linux input-event key codes (linux/input-event-codes.h): what a desktop's remote-control
// and virtual-keyboard interfaces take for a physical key.
inline constexpr std::uint32_t EVDEV_KEY_LEFTCTRL = 29;
inline constexpr std::uint32_t EVDEV_KEY_LEFTSHIFT = 42;
inline constexpr std::uint32_t EVDEV_KEY_C = 46;
inline constexpr std::uint32_t EVDEV_KEY_V = 47;
inline constexpr std::uint32_t EVDEV_KEY_Z = 44;
// The key codes a layout is searched through (the main block and then some).
inline constexpr std::uint32_t EVDEV_KEY_SEARCH_END = 256;

// One key going down or up.
struct KeyStroke {
    std::uint32_t key = 0;
    bool pressed = false;
    bool operator==(const KeyStroke&) const = default;
};

// The letter a chord's shortcut is named by: c, v or z.
char chord_letter(Chord chord);

// What a key types in one group (layout) of a keymap without modifiers: a Unicode code point,
// 0 when it types nothing (or no character).
using GroupKeyCharacter = std::function<char32_t(std::uint32_t evdev_key, std::uint32_t group)>;

// The key whose press gives the shortcut for `letter` (a lower-case ASCII letter), for a
// keymap of `group_count` groups of which `current_group` is in use. Applications name a
// shortcut by the character its key types, so the key is the one typing the letter in the
// current group (German: z is the key marked Y on a US keyboard); a group without the letter
// (Russian, Greek) gives the key typing it in the first other group that has it, since
// toolkits look up shortcuts in the keymap's Latin group for such layouts; with no group
// having it, the key at the letter's US position. Of several keys, the lowest code.
std::uint32_t evdev_key_for_letter(char letter, std::uint32_t group_count, std::uint32_t current_group,
                                   const GroupKeyCharacter& typed);

// The keys a chord is made of, as the layout places them.
struct ChordKeys {
    std::uint32_t control = EVDEV_KEY_LEFTCTRL;
    std::uint32_t shift = EVDEV_KEY_LEFTSHIFT;
    std::uint32_t letter = EVDEV_KEY_V;
};

// The presses and releases of a chord: Control, then Shift for a terminal, down; the letter
// key down and up; the modifiers up in reverse order. A terminal reads Control+C, V and Z as
// interrupt, literal next character and suspend: it gets Control+Shift+C and V, and undo
// throws std::runtime_error (nothing is sent) naming `app_id`.
std::vector<KeyStroke> chord_key_sequence(Chord chord, const ChordKeys& keys, bool terminal,
                                          const std::string& app_id = {});

}  // namespace quillory
