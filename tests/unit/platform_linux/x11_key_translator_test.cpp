/*
 * Feeds X key codes and keysyms, pressed or released, to the translator and compares the Mac-style
 * key events that come out. The translator remembers the held modifiers between calls, so each
 * sequence starts with a fresh one and the order of its steps decides the flags. The table
 * compares events as short text without the device bits; later tests read the raw flags where left
 * and right must be told apart.
 */
#include "platform_linux/x11/x11_key_translator.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

namespace quillory {
namespace {

// Side-neutral bits only: the translator also sets a device bit for the left or right key, which
// these constants leave out.
constexpr std::uint64_t SHIFT = key_flags::SHIFT;
constexpr std::uint64_t CONTROL = key_flags::CONTROL;
constexpr std::uint64_t OPTION = key_flags::OPTION;
constexpr std::uint64_t COMMAND = key_flags::COMMAND;
constexpr std::uint64_t FN = key_flags::SECONDARY_FN;

// X key codes of the default Xvfb/evdev keymap.
struct XKey {
    unsigned int code;
    X11KeyTranslator::KeySym sym;
};
constexpr XKey SHIFT_L{50, XK_Shift_L};
constexpr XKey SHIFT_R{62, XK_Shift_R};
constexpr XKey CONTROL_R{105, XK_Control_R};
constexpr XKey ALT_L{64, XK_Alt_L};
constexpr XKey ALT_R{108, XK_Alt_R};
// Same key code as ALT_R: the keymap decides which keysym physical key 108 carries, and both must
// come out as key 61.
constexpr XKey ALTGR{108, XK_ISO_Level3_Shift};
constexpr XKey SUPER_R{134, XK_Super_R};
constexpr XKey MENU{135, XK_Menu};
constexpr XKey F5{71, XK_F5};
constexpr XKey F12{96, XK_F12};
constexpr XKey LETTER_A{38, XK_a};

struct Press {
    XKey key;
    bool down;
};
Press down(XKey key) { return {key, true}; }
Press up(XKey key) { return {key, false}; }

// The shift by 17 drops the lower device bits, so a table row need not say which side is held.
// Left Shift going down reads "flags 56 1"; Control with Command gives 2 + 8 = 10.
std::string describe(const std::optional<KeyEvent>& event) {
    if (!event) return "-";
    const char* type = event->type == KeyEvent::Type::flags_changed ? "flags"
                       : event->type == KeyEvent::Type::key_down   ? "down"
                                                                   : "up";
    return std::string(type) + " " + std::to_string(event->keycode) + " " + std::to_string(event->flags >> 17);
}
// Flags written as the bits above 17: Shift 1, Control 2, Option 4, Command 8, fn 64.
std::string ev(const char* type, int keycode, std::uint64_t flags) {
    return std::string(type) + " " + std::to_string(keycode) + " " + std::to_string(flags >> 17);
}

struct TranslateCase {
    std::string name;
    std::vector<Press> presses;
    std::vector<std::string> expected;  // one entry per press; "-" for no event
};

class X11Translate : public ::testing::TestWithParam<TranslateCase> {};

// One entry is recorded for each press, "-" included, so an event at the wrong step fails even
// when the number of events is right.
TEST_P(X11Translate, Sequence) {
    X11KeyTranslator translator;
    std::vector<std::string> got;
    for (const auto& press : GetParam().presses) {
        got.push_back(describe(translator.translate(press.key.code, press.key.sym, press.down)));
    }
    EXPECT_EQ(got, GetParam().expected);
}

// Flags are those after the step: releasing right Alt while left Alt is down gives key 61 with
// Option still set, and the bit clears only with the left release. The repeat of a held modifier
// is "-", while a repeated F5 is a second key down.
INSTANTIATE_TEST_SUITE_P(
    Table, X11Translate,
    ::testing::Values(
        TranslateCase{"MenuStandsInForGlobe", {down(MENU), up(MENU)}, {ev("flags", 63, FN), ev("flags", 63, 0)}},
        TranslateCase{"AutoRepeatOfHeldModifierChangesNothing",
                      {down(ALT_R), down(ALT_R), down(ALT_R), up(ALT_R)},
                      {ev("flags", 61, OPTION), "-", "-", ev("flags", 61, 0)}},
        TranslateCase{"RightHandModifiersMapToTheirMacCodes",
                      {down(CONTROL_R), down(SUPER_R), down(ALT_R), up(ALT_R), up(SUPER_R), up(CONTROL_R)},
                      {ev("flags", 62, CONTROL), ev("flags", 54, CONTROL | COMMAND), ev("flags", 61, CONTROL | COMMAND | OPTION),
                       ev("flags", 61, CONTROL | COMMAND), ev("flags", 54, CONTROL), ev("flags", 62, 0)}},
        TranslateCase{"AltGrCountsAsRightOption", {down(ALTGR), up(ALTGR)}, {ev("flags", 61, OPTION), ev("flags", 61, 0)}},
        TranslateCase{"OptionBitStaysWhileEitherOptionKeyIsHeld",
                      {down(ALT_L), down(ALT_R), up(ALT_R), up(ALT_L)},
                      {ev("flags", 58, OPTION), ev("flags", 61, OPTION), ev("flags", 61, OPTION), ev("flags", 58, 0)}},
        TranslateCase{"TwoShiftKeys", {down(SHIFT_L), down(SHIFT_R), up(SHIFT_L), up(SHIFT_R)},
                      {ev("flags", 56, SHIFT), ev("flags", 60, SHIFT), ev("flags", 56, SHIFT), ev("flags", 60, 0)}},
        TranslateCase{"FunctionKeysCarryTheFlags", {down(SHIFT_L), down(F5), down(F5), up(F5), up(SHIFT_L), down(F12)},
                      {ev("flags", 56, SHIFT), ev("down", 96, SHIFT), ev("down", 96, SHIFT), ev("up", 96, SHIFT),
                       ev("flags", 56, 0), ev("down", 111, 0)}},
        TranslateCase{"OtherKeysGiveNothing", {down(LETTER_A), up(LETTER_A)}, {"-", "-"}},
        TranslateCase{"ReleaseOfAModifierNeverSeenDownGivesNothing", {up(ALT_R)}, {"-"}}),
    [](const auto& param_info) { return param_info.param.name; });

// seed records a key as already held without returning an event. The letter is no modifier, so
// seeding it leaves the flags alone, and the later release of Shift is reported as if its press
// had been seen.
TEST(X11KeyTranslator, SeededModifierIsHeldAndItsReleaseIsAChange) {
    X11KeyTranslator translator;
    translator.seed(SHIFT_L.code, SHIFT_L.sym);
    translator.seed(LETTER_A.code, LETTER_A.sym);
    EXPECT_EQ(translator.flags(), SHIFT | key_flags::LEFT_SHIFT_KEY);
    EXPECT_EQ(describe(translator.translate(F5.code, F5.sym, true)), ev("down", 96, SHIFT));
    EXPECT_EQ(describe(translator.translate(SHIFT_L.code, SHIFT_L.sym, false)), ev("flags", 56, 0));
}

// The device bits tell the two keys of a pair apart, so letting go of right Alt while left Alt
// stays down is seen as a change of right Alt.
TEST(X11KeyTranslator, EachModifierKeyRaisesItsOwnDeviceBit) {
    X11KeyTranslator translator;
    EXPECT_EQ(translator.translate(ALT_L.code, ALT_L.sym, true)->flags, OPTION | key_flags::LEFT_OPTION_KEY);
    EXPECT_EQ(translator.translate(ALT_R.code, ALT_R.sym, true)->flags,
              OPTION | key_flags::LEFT_OPTION_KEY | key_flags::RIGHT_OPTION_KEY);
    EXPECT_EQ(translator.translate(ALT_R.code, ALT_R.sym, false)->flags, OPTION | key_flags::LEFT_OPTION_KEY);
    // Left Alt has stayed down since the first step, so both of its bits are still in the value.
    EXPECT_EQ(translator.translate(CONTROL_R.code, CONTROL_R.sym, true)->flags,
              OPTION | key_flags::LEFT_OPTION_KEY | CONTROL | key_flags::RIGHT_CONTROL_KEY);
    EXPECT_EQ(translator.translate(SUPER_R.code, SUPER_R.sym, true)->flags & (COMMAND | key_flags::RIGHT_COMMAND_KEY),
              COMMAND | key_flags::RIGHT_COMMAND_KEY);
    EXPECT_EQ(translator.translate(SHIFT_R.code, SHIFT_R.sym, true)->flags & key_flags::RIGHT_SHIFT_KEY,
              key_flags::RIGHT_SHIFT_KEY);
}

// The key code finds the earlier press: 108 went down as right Alt, so its release clears Option
// although the keysym is now a letter. Going by the new keysym would lose the release and leave
// Option stuck.
TEST(X11KeyTranslator, ReleaseUsesTheKeyAsPressedEvenAfterAKeymapChange) {
    X11KeyTranslator translator;
    translator.translate(ALT_R.code, ALT_R.sym, true);
    EXPECT_EQ(describe(translator.translate(ALT_R.code, XK_a, false)), ev("flags", 61, 0));
}

}  // namespace
}  // namespace quillory
