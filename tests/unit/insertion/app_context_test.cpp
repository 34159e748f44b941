/*
 * Checks how an application identifier becomes a cleanup context (email, slack, code or general)
 * and whether it counts as a terminal. AppContext gets the identifier from an injected function,
 * so the tables need no desktop. One parameterised test runs over three tables, one for each style
 * of identifier, and another covers is_terminal_app. The last two tests take the identity source
 * away, by an exception or a null pointer, and both end in general.
 */
#include "core/insertion/app_context.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quillory {
namespace {

struct ContextCase {
    std::string app_id;
    std::string context;
};

class CleanupContextTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(CleanupContextTest, FrontmostApplicationNamesItsKind) {
    const auto& c = GetParam();
    // The lambda holds only a reference to the parameter, which outlives this local context. The
    // identifier must come back unchanged, while the context is derived from it.
    const AppContext context([&c] { return c.app_id; });
    EXPECT_EQ(context.get_active_app_bundle_id(), c.app_id);
    EXPECT_EQ(context.get_cleanup_context(), c.context);
}

// The slack context stands for chat programs in general, so other messengers map to it as well. An
// identifier that matches no entry gets general.
INSTANTIATE_TEST_SUITE_P(
    MacBundleIds, CleanupContextTest,
    ::testing::Values(ContextCase{"com.apple.mail", "email"}, ContextCase{"com.hnc.Discord", "slack"},
                      ContextCase{"com.apple.Terminal", "code"},
                      ContextCase{"com.tinyspeck.slackmacgap", "slack"},
                      ContextCase{"com.todesktop.230313mzl4w4u92", "code"},
                      ContextCase{"com.readdle.smartemail-Mac", "email"},
                      ContextCase{"org.whispersystems.signal-desktop", "slack"},
                      // Bundle identifiers are matched exactly, case included.
                      ContextCase{"com.apple.terminal", "general"},
                      ContextCase{"com.apple.Terminal2", "general"},
                      ContextCase{"com.apple.Safari", "general"}, ContextCase{"", "general"}));

// Runs the same test body over another table. The first macro argument is put in front of the test
// names and must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    X11WindowClasses, CleanupContextTest,
    ::testing::Values(ContextCase{"Code", "code"}, ContextCase{"code-oss", "code"},
                      ContextCase{"jetbrains-pycharm", "code"}, ContextCase{"kitty", "code"},
                      ContextCase{"Alacritty", "code"}, ContextCase{"konsole", "code"},
                      ContextCase{"Gnome-terminal", "code"}, ContextCase{"XTerm", "code"},
                      ContextCase{"thunderbird", "email"}, ContextCase{"Evolution", "email"},
                      ContextCase{"Geary", "email"}, ContextCase{"Slack", "slack"},
                      ContextCase{"discord", "slack"}, ContextCase{"TelegramDesktop", "slack"},
                      ContextCase{"Signal", "slack"}, ContextCase{"Element", "slack"},
                      // A table entry is a whole name, not any prefix.
                      ContextCase{"codeblocksish", "general"}, ContextCase{"kittycat", "general"},
                      ContextCase{"firefox", "general"}, ContextCase{"Gedit", "general"}));

// The publisher part of an identifier decides nothing: org.gnome.Terminal is code,
// org.gnome.Evolution is email and org.gnome.TextEditor is general.
INSTANTIATE_TEST_SUITE_P(
    WaylandAppIds, CleanupContextTest,
    ::testing::Values(ContextCase{"org.gnome.Terminal", "code"}, ContextCase{"org.gnome.Console", "code"},
                      ContextCase{"org.kde.konsole", "code"}, ContextCase{"foot", "code"},
                      ContextCase{"com.mitchellh.ghostty", "code"}, ContextCase{"org.wezfurlong.wezterm", "code"},
                      ContextCase{"dev.zed.Zed", "code"}, ContextCase{"org.mozilla.Thunderbird", "email"},
                      ContextCase{"org.gnome.Evolution", "email"}, ContextCase{"org.telegram.desktop", "slack"},
                      ContextCase{"com.discordapp.Discord", "slack"},
                      ContextCase{"org.gnome.TextEditor", "general"}, ContextCase{"org.mozilla.firefox", "general"},
                      // "foot" is a whole name: "football" is not a terminal.
                      ContextCase{"football", "general"}));

struct TerminalCase {
    std::string app_id;
    bool terminal;
};

class TerminalTable : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTable, TerminalsAreKnownByClassOrAppId) {
    // TerminalCase has no stream operator, so the identifier is added to the message; otherwise a
    // failure would show just the two booleans and raw bytes.
    EXPECT_EQ(is_terminal_app(GetParam().app_id), GetParam().terminal) << GetParam().app_id;
}

// Being a terminal is narrower than having the code context: the class Code has that context above
// but is false here. Short names are not loose prefixes either: st-256color is a terminal and
// steam is not, footclient is one and footnotes is not.
INSTANTIATE_TEST_SUITE_P(
    Names, TerminalTable,
    ::testing::Values(TerminalCase{"org.gnome.Terminal", true}, TerminalCase{"org.gnome.Console", true},
                      TerminalCase{"org.kde.konsole", true}, TerminalCase{"kitty", true}, TerminalCase{"foot", true},
                      TerminalCase{"footclient", true}, TerminalCase{"Alacritty", true},
                      TerminalCase{"com.mitchellh.ghostty", true}, TerminalCase{"org.wezfurlong.wezterm", true},
                      TerminalCase{"st-256color", true}, TerminalCase{"XTerm", true},
                      TerminalCase{"org.gnome.TextEditor", false}, TerminalCase{"steam", false},
                      TerminalCase{"footnotes", false}, TerminalCase{"Code", false}, TerminalCase{"", false}));

// The exception must not escape from either getter. The identifier is reported as empty, and the
// context falls back to general.
TEST(AppContext, AFailingIdentitySourceYieldsGeneral) {
    const AppContext context([]() -> std::string { throw std::runtime_error("no display"); });
    EXPECT_EQ(context.get_active_app_bundle_id(), "");
    EXPECT_EQ(context.get_cleanup_context(), "general");
}

TEST(AppContext, WithoutSystemServicesTheIdentityIsEmpty) {
    // The typed null pointer selects the constructor that takes SystemServices, which has to
    // accept null and still answer with a usable context.
    const AppContext context(std::shared_ptr<SystemServices>{});
    EXPECT_EQ(context.get_cleanup_context(), "general");
}

}  // namespace
}  // namespace quillory
