/*
 * Checks how a keyboard shortcut is turned into evdev key codes. One part finds the key that types
 * a letter, searching a keymap given as a function of key and group; the other orders the presses
 * and releases of a chord, with Shift added for a terminal. Both work on plain values, so no
 * keyboard device is needed.
 */
#include "core/insertion/evdev_chord.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillory {
namespace {

// A keymap as a table: (key, group) -> character.
GroupKeyCharacter table(std::map<std::pair<std::uint32_t, std::uint32_t>, char32_t> keys) {
    // The returned function owns the map, so it outlives the call to table. Zero stands for a key
    // that types nothing in that group.
    return [keys = std::move(keys)](std::uint32_t key, std::uint32_t group) {
        const auto found = keys.find({key, group});
        return found == keys.end() ? char32_t{0} : found->second;
    };
}

TEST(EvdevKeyForLetter, PrefersTheGroupInUseThenAnotherGroupThenTheUsPosition) {
    // Group 0 types Cyrillic only; group 1 has z where a US keyboard has Y (a German layout).
    const GroupKeyCharacter keymap = table({{{44, 0}, U'я'}, {{21, 1}, U'z'}, {{44, 1}, U'y'}, {{60, 1}, U'z'}});
    // The arguments after the letter are the number of groups and the group in use. Keys 21 and 60
    // both type z in group 1, and 21 wins.
    EXPECT_EQ(evdev_key_for_letter('z', 2, 1, keymap), 21u) << "the lowest key of the group in use";
    EXPECT_EQ(evdev_key_for_letter('y', 2, 0, keymap), 44u) << "the group in use has no y: the other group's key";
    EXPECT_EQ(evdev_key_for_letter('v', 2, 0, keymap), EVDEV_KEY_V) << "no group has v: the US position";
    // With no groups the keymap function is empty and must not be called; the US position is the
    // answer.
    EXPECT_EQ(evdev_key_for_letter('c', 0, 0, GroupKeyCharacter{}), EVDEV_KEY_C);
}

TEST(ChordKeySequence, PressesTheModifiersAroundTheLetterAndReleasesThemInReverse) {
    const ChordKeys keys{29, 42, 47};
    EXPECT_EQ(chord_key_sequence(Chord::paste, keys, false),
              (std::vector<KeyStroke>{{29, true}, {47, true}, {47, false}, {29, false}}));
    // For a terminal, Shift (42) goes down after Control (29) and comes up before it.
    EXPECT_EQ(chord_key_sequence(Chord::paste, keys, true),
              (std::vector<KeyStroke>{{29, true}, {42, true}, {47, true}, {47, false}, {42, false}, {29, false}}));
}

TEST(ChordKeySequence, ATerminalIsNeverSentUndo) {
    try {
        chord_key_sequence(Chord::undo, ChordKeys{29, 42, 44}, true, "kitty");
        FAIL() << "undo reached a terminal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no undo keystroke is sent to a terminal (kitty): Control+Z would suspend its program");
    }
    // Outside a terminal undo is four strokes: Control and the letter, each pressed and released.
    EXPECT_EQ(chord_key_sequence(Chord::undo, ChordKeys{29, 42, 44}, false).size(), 4u);
}

}  // namespace
}  // namespace quillory
