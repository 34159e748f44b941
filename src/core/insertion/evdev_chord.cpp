#include "core/insertion/evdev_chord.h"

#include <stdexcept>

namespace quillory {
namespace {

std::uint32_t us_position(char letter) {
    // The alphabet's keys on a US keyboard.
    static constexpr std::uint32_t rows[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return letter >= 'a' && letter <= 'z' ? rows[letter - 'a'] : EVDEV_KEY_V;
}

bool typed_in_group(char letter, std::uint32_t group, const GroupKeyCharacter& typed, std::uint32_t& key) {
    for (std::uint32_t code = 1; code < EVDEV_KEY_SEARCH_END; ++code) {
        if (typed(code, group) == static_cast<char32_t>(letter)) {
            key = code;
            return true;
        }
    }
    return false;
}

}  // namespace

char chord_letter(Chord chord) {
    switch (chord) {
        case Chord::copy: return 'c';
        case Chord::paste: return 'v';
        case Chord::undo: return 'z';
    }
    return 'v';
}

std::uint32_t evdev_key_for_letter(char letter, std::uint32_t group_count, std::uint32_t current_group,
                                   const GroupKeyCharacter& typed) {
    std::uint32_t key = 0;
    if (typed && current_group < group_count && typed_in_group(letter, current_group, typed, key)) return key;
    for (std::uint32_t group = 0; typed && group < group_count; ++group) {
        if (group != current_group && typed_in_group(letter, group, typed, key)) return key;
    }
    return us_position(letter);
}

std::vector<KeyStroke> chord_key_sequence(Chord chord, const ChordKeys& keys, bool terminal,
                                          const std::string& app_id) {
    if (terminal && chord == Chord::undo) {
        throw std::runtime_error("no undo keystroke is sent to a terminal (" + app_id +
                                 "): Control+Z would suspend its program");
    }
    std::vector<KeyStroke> strokes{{keys.control, true}};
    if (terminal) strokes.push_back({keys.shift, true});
    strokes.push_back({keys.letter, true});
    strokes.push_back({keys.letter, false});
    if (terminal) strokes.push_back({keys.shift, false});
    strokes.push_back({keys.control, false});
    return strokes;
}

}  // namespace quillory
