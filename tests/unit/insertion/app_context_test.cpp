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
    const AppContext context([&c] { return c.app_id; });
    EXPECT_EQ(context.get_active_app_bundle_id(), c.app_id);
    EXPECT_EQ(context.get_cleanup_context(), c.context);
}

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

TEST(AppContext, AFailingIdentitySourceYieldsGeneral) {
    const AppContext context([]() -> std::string { throw std::runtime_error("no display"); });
    EXPECT_EQ(context.get_active_app_bundle_id(), "");
    EXPECT_EQ(context.get_cleanup_context(), "general");
}

TEST(AppContext, WithoutSystemServicesTheIdentityIsEmpty) {
    const AppContext context(std::shared_ptr<SystemServices>{});
    EXPECT_EQ(context.get_cleanup_context(), "general");
}

}  // namespace
}  // namespace quillory
