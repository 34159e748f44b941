// The chords the Wayland virtual keyboard sends, built from real xkbcommon keymaps.
#include "platform_linux/wayland/xkb_chord.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <stdexcept>
#include <string>

namespace quillory {
namespace {

// letter is the symbol wanted and key the position expected to type it. layout_index counts from 0
// in the comma-separated layout list.
struct ChordCase {
    std::string name;
    std::string layout;
    std::string variant;
    xkb_keysym_t letter;
    bool with_shift;
    std::uint32_t key;     // evdev code of the key typing the letter
    std::uint32_t layout_index;
};

class ChordFromKeymap : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordFromKeymap, PressesTheKeyThatTypesTheLetterInThatLayout) {
    const ChordCase& c = GetParam();
    const XkbContextPtr context = new_xkb_context();
    const XkbKeymapPtr keymap = keymap_from_names(context.get(), c.layout, c.variant);
    const KeyChord chord = control_chord(keymap.get(), c.letter, c.with_shift);

    // The keymap numbers its modifiers itself, so each mask is made from the index it reports:
    // index 2 would give 1 << 2 = 4.
    const std::uint32_t control = 1U << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CTRL);
    const std::uint32_t shift = 1U << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
    KeyChord expected;
    // modifier_keys lists the keys to press, Control before Shift, while modifiers is the state
    // they produce.
    expected.modifier_keys = c.with_shift ? std::vector<std::uint32_t>{KEY_LEFTCTRL, KEY_LEFTSHIFT}
                                          : std::vector<std::uint32_t>{KEY_LEFTCTRL};
    expected.modifiers = c.with_shift ? (control | shift) : control;
    expected.key = c.key;
    expected.layout = c.layout_index;
    EXPECT_EQ(chord, expected);
    // If the two masks were equal, control | shift would equal control, and the rows with Shift
    // could not show a missing bit.
    EXPECT_NE(control, shift);
}

// Keys are named by their place on a US keyboard, so French undo is KEY_W and Dvorak paste is
// KEY_DOT.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChordFromKeymap,
    ::testing::Values(
        ChordCase{"UsPaste", "us", "", XKB_KEY_v, false, KEY_V, 0},
        ChordCase{"UsCopy", "us", "", XKB_KEY_c, false, KEY_C, 0},
        ChordCase{"UsUndo", "us", "", XKB_KEY_z, false, KEY_Z, 0},
        ChordCase{"UsTerminalPaste", "us", "", XKB_KEY_v, true, KEY_V, 0},
        ChordCase{"UsTerminalCopy", "us", "", XKB_KEY_c, true, KEY_C, 0},
        ChordCase{"GermanPaste", "de", "", XKB_KEY_v, false, KEY_V, 0},
        // German swaps Y and Z: undo is the key a US keyboard labels Y.
        ChordCase{"GermanUndo", "de", "", XKB_KEY_z, false, KEY_Y, 0},
        ChordCase{"GermanTerminalCopy", "de", "", XKB_KEY_c, true, KEY_C, 0},
        ChordCase{"FrenchUndo", "fr", "", XKB_KEY_z, false, KEY_W, 0},
        ChordCase{"DvorakPaste", "us", "dvorak", XKB_KEY_v, false, KEY_DOT, 0},
        ChordCase{"DvorakCopy", "us", "dvorak", XKB_KEY_c, false, KEY_I, 0},
        // No Latin letters in the first layout: the second one types it.
        ChordCase{"RussianThenUsPaste", "ru,us", "", XKB_KEY_v, false, KEY_V, 1}),
    [](const ::testing::TestParamInfo<ChordCase>& param_info) { return param_info.param.name; });

// Russian alone has no key for v. control_chord refuses it, where chord_keys falls back to the US
// positions; a null keymap raises the same type of error.
TEST(ChordFromKeymap, ALetterNoKeyTypesIsRefused) {
    const XkbContextPtr context = new_xkb_context();
    const XkbKeymapPtr keymap = keymap_from_names(context.get(), "ru");
    EXPECT_THROW(control_chord(keymap.get(), XKB_KEY_v, false), std::runtime_error);
    EXPECT_THROW(control_chord(nullptr, XKB_KEY_v, false), std::runtime_error);
}

TEST(ChordFromKeymap, TheSeatsKeymapTextGivesTheSameChordAsItsNames) {
    const XkbContextPtr context = new_xkb_context();
    const XkbKeymapPtr named = keymap_from_names(context.get(), "de");
    const char* text = xkb_keymap_get_as_string(named.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    ASSERT_NE(text, nullptr);
    const XkbKeymapPtr parsed = keymap_from_text(context.get(), text);
    // xkbcommon allocated the string for the caller to free. That happens after parsing but before
    // the next assertion, which could leave the test and leak it.
    std::free(const_cast<char*>(text));
    ASSERT_NE(parsed, nullptr);
    // German undo is a telling chord: z sits on KEY_Y there, so a parse that ended up with a US
    // layout would differ.
    EXPECT_EQ(control_chord(parsed.get(), XKB_KEY_z, false), control_chord(named.get(), XKB_KEY_z, false));
    // Text that does not parse comes back as a null pointer, not as an exception.
    EXPECT_EQ(keymap_from_text(context.get(), "xkb_keymap { not a keymap"), nullptr);
}

// The keymap a typing tool (wtype, a virtual keyboard of another program) gives the seat
// holds only the keys it types: no layout of the user's, and none to send our chords with.
TEST(ChordFromKeymap, OnlyAKeymapThatSendsEveryChordCountsAsALayout) {
    const XkbContextPtr context = new_xkb_context();
    // <K1> is XKB code 9, which is evdev code 1 after the usual offset of 8, and it types Menu, no
    // letter.
    const XkbKeymapPtr tool = keymap_from_text(context.get(),
                                               "xkb_keymap {\n"
                                               "xkb_keycodes \"(unnamed)\" { minimum = 8; maximum = 11; <K1> = 9; };\n"
                                               "xkb_types \"(unnamed)\" { include \"complete\" };\n"
                                               "xkb_compatibility \"(unnamed)\" { include \"complete\" };\n"
                                               "xkb_symbols \"(unnamed)\" { key <K1> {[Menu]}; };\n"
                                               "};\n");
    // The keymap has to parse first, so that the refusal below comes from its missing letters and
    // not from a null pointer.
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(sends_every_chord(tool.get()));
    EXPECT_FALSE(sends_every_chord(keymap_from_names(context.get(), "ru").get()));
    EXPECT_TRUE(sends_every_chord(keymap_from_names(context.get(), "de").get()));
    // Russian fails alone but passes here, because the second layout supplies the letters.
    EXPECT_TRUE(sends_every_chord(keymap_from_names(context.get(), "ru,us").get()));
}

}  // namespace
}  // namespace quillory
