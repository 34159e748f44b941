// The chords' keys through real XKB keymaps (libxkbcommon with the system's layout data).
#include "platform_linux/wayland/keyboard_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

// One keymap request and the evdev codes its chords should press. The variants in names run
// parallel to the layouts, so "," beside "ru,de" means two empty variants, and the last field of
// names is the index of the layout in use. control keeps its default except in the row whose
// option moves Control to another key.
struct LayoutCase {
    const char* name;
    LayoutNames names;
    std::uint32_t copy;
    std::uint32_t paste;
    std::uint32_t undo;
    std::uint32_t control = EVDEV_KEY_LEFTCTRL;
};

class ChordKeysPerLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChordKeysPerLayout, AreTheKeysThatTypeTheLetters) {
    const LayoutCase& c = GetParam();
    const XkbKeymap keymap(c.names);
    // The keymap holds every layout of the list, so the index in use is passed separately. With
    // "de,us" and index 1 the undo key is 44, the US place of Z; with German in use it would be
    // 21.
    EXPECT_EQ(chord_keys(keymap, c.names.current, Chord::copy).letter, c.copy);
    EXPECT_EQ(chord_keys(keymap, c.names.current, Chord::paste).letter, c.paste);
    const ChordKeys undo = chord_keys(keymap, c.names.current, Chord::undo);
    EXPECT_EQ(undo.letter, c.undo);
    EXPECT_EQ(undo.control, c.control);
    EXPECT_EQ(undo.shift, EVDEV_KEY_LEFTSHIFT);
}

// Key codes: C 46, V 47, Z 44, Y 21, W 17, I 23, period 52, slash 53, left Alt 56.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChordKeysPerLayout,
    ::testing::Values(LayoutCase{"Us", {"us", "", "", 0}, 46, 47, 44},
                      LayoutCase{"German", {"de", "", "", 0}, 46, 47, 21},
                      LayoutCase{"French", {"fr", "", "", 0}, 46, 47, 17},
                      LayoutCase{"Dvorak", {"us", "dvorak", "", 0}, 23, 52, 53},
                      LayoutCase{"RussianAloneUsesTheUsPositions", {"ru", "", "", 0}, 46, 47, 44},
                      LayoutCase{"RussianInUseBesideGerman", {"ru,de", ",", "", 0}, 46, 47, 21},
                      LayoutCase{"UsInUseBesideGerman", {"de,us", ",", "", 1}, 46, 47, 44},
                      LayoutCase{"ControlSwappedWithAlt", {"us", "", "ctrl:swap_lalt_lctl", 0}, 46, 47, 44, 56}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(XkbKeymap, AnUnknownLayoutIsRefused) { EXPECT_THROW(XkbKeymap(LayoutNames{"no-such-layout", "", "", 0}), std::runtime_error); }

// The ibus source does not count, which leaves de and us, and "de+nodeadkeys" splits at the plus
// sign into layout and variant. The layout in use is the head of mru-sources, us, hence index 1
// although the current line says 0.
TEST(GnomeLayoutNames, ReadsTheXkbSourcesAndTheOneInUse) {
    const std::string listing =
        "GLib-GIO-Message: 10:00:00.000: Using the 'memory' GSettings backend.\n"
        "org.gnome.desktop.input-sources current uint32 0\n"
        "org.gnome.desktop.input-sources mru-sources [('xkb', 'us'), ('xkb', 'de+nodeadkeys')]\n"
        "org.gnome.desktop.input-sources per-window false\n"
        "org.gnome.desktop.input-sources sources [('xkb', 'de+nodeadkeys'), ('ibus', 'anthy'), ('xkb', 'us')]\n"
        "org.gnome.desktop.input-sources xkb-options ['compose:ralt', 'ctrl:nocaps']\n";
    EXPECT_EQ(gnome_layout_names(listing), (LayoutNames{"de,us", "nodeadkeys,", "compose:ralt,ctrl:nocaps", 1}));
    // An empty array printed with its type in front holds no source, so the defaults come back.
    EXPECT_EQ(gnome_layout_names("org.gnome.desktop.input-sources sources @a(ss) []\n"), LayoutNames{});
    EXPECT_EQ(gnome_layout_names(""), LayoutNames{});
}

TEST(KdeLayoutNames, ReadsTheLayoutGroupWhenInUse) {
    const std::string kxkbrc = "[$Version]\nupdate_info=kxkbrc.upd:5.23\n\n[Layout]\nDisplayNames=,\nLayoutList=de,us\n"
                               "Options=ctrl:nocaps\nResetOldOptions=true\nUse=true\nVariantList=nodeadkeys,\n";
    EXPECT_EQ(kde_layout_names(kxkbrc, 1u), (LayoutNames{"de,us", "nodeadkeys,", "ctrl:nocaps", 1}));
    // Two layouts make 0 and 1 the valid indices; 7 falls back to the first.
    EXPECT_EQ(kde_layout_names(kxkbrc, 7u).current, 0u) << "an index beyond the list";
    // Use=false outweighs the LayoutList beside it: de is ignored.
    EXPECT_EQ(kde_layout_names("[Layout]\nLayoutList=de\nUse=false\n", std::nullopt), LayoutNames{});
}

}  // namespace
}  // namespace quillory
