// Ready-made compositor bindings for the control commands, as copied from the menu.
#include "core/input/desktop_bindings.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

struct BindingsCase {
    BindingsSyntax syntax;
    std::string hotkey;
    std::string expected;
};

class CompositorBindings : public ::testing::TestWithParam<BindingsCase> {};

TEST_P(CompositorBindings, NameTheKeyAndEveryModeItCanStart) {
    const BindingsCase& c = GetParam();
    EXPECT_EQ(compositor_bindings(c.syntax, c.hotkey, "quillory"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompositorBindings,
    ::testing::Values(
        // The Globe key's stand-in: plain, Shift (command) and Alt (friendly), press and release.
        BindingsCase{BindingsSyntax::sway, "globe",
                     "# Quillory: hold Menu to dictate (add to ~/.config/sway/config, then reload Sway)\n"
                     "bindsym --no-repeat Menu exec quillory --press dictate\n"
                     "bindsym --release Menu exec quillory --release dictate\n"
                     "bindsym --no-repeat Shift+Menu exec quillory --press command\n"
                     "bindsym --release Shift+Menu exec quillory --release command\n"
                     "bindsym --no-repeat Mod1+Menu exec quillory --press friendly\n"
                     "bindsym --release Mod1+Menu exec quillory --release friendly\n"},
        BindingsCase{BindingsSyntax::hyprland, "fn",
                     "# Quillory: hold Menu to dictate (add to ~/.config/hypr/hyprland.conf)\n"
                     "bind = , Menu, exec, quillory --press dictate\n"
                     "bindr = , Menu, exec, quillory --release dictate\n"
                     "bind = SHIFT, Menu, exec, quillory --press command\n"
                     "bindr = SHIFT, Menu, exec, quillory --release command\n"
                     "bind = ALT, Menu, exec, quillory --press friendly\n"
                     "bindr = ALT, Menu, exec, quillory --release friendly\n"},
        // Named keys have no friendly mode; with Right Control, Shift selects nothing.
        BindingsCase{BindingsSyntax::sway, "<ALT_R>",
                     "# Quillory: hold Alt_R to dictate (add to ~/.config/sway/config, then reload Sway)\n"
                     "bindsym --no-repeat Alt_R exec quillory --press dictate\n"
                     "bindsym --release Alt_R exec quillory --release dictate\n"
                     "bindsym --no-repeat Shift+Alt_R exec quillory --press command\n"
                     "bindsym --release Shift+Alt_R exec quillory --release command\n"},
        BindingsCase{BindingsSyntax::hyprland, "ctrl_r",
                     "# Quillory: hold Control_R to dictate (add to ~/.config/hypr/hyprland.conf)\n"
                     "bind = , Control_R, exec, quillory --press dictate\n"
                     "bindr = , Control_R, exec, quillory --release dictate\n"},
        BindingsCase{BindingsSyntax::sway, "f12",
                     "# Quillory: hold F12 to dictate (add to ~/.config/sway/config, then reload Sway)\n"
                     "bindsym --no-repeat F12 exec quillory --press dictate\n"
                     "bindsym --release F12 exec quillory --release dictate\n"
                     "bindsym --no-repeat Shift+F12 exec quillory --press command\n"
                     "bindsym --release Shift+F12 exec quillory --release command\n"}));

TEST(CompositorBindings, RunTheProgramByTheNameGiven) {
    const std::string text = compositor_bindings(BindingsSyntax::sway, "cmd_r", "/opt/quillory/bin/quillory");
    EXPECT_NE(text.find("bindsym --no-repeat Super_R exec /opt/quillory/bin/quillory --press dictate\n"), std::string::npos) << text;
}

TEST(DesktopKeyName, FollowsTheKeysymNames) {
    const std::pair<const char*, const char*> cases[] = {{"globe", "Menu"},   {"FN", "Menu"},      {"alt_r", "Alt_R"},
                                                         {"ctrl_r", "Control_R"}, {"cmd_r", "Super_R"}, {"f1", "F1"},
                                                         {"F10", "F10"},     {"f13", "f13"}};
    for (const auto& [hotkey, name] : cases) EXPECT_EQ(desktop_key_name(hotkey), name) << hotkey;
}

}  // namespace
}  // namespace quillory
