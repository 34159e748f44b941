#include "core/lifecycle/login_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quillory {
namespace {

using Status = LoginItemService::Status;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The system's login-item registration as a user's settings would answer: registering
// leaves the item enabled, or waiting for approval when the user turned it off in the
// system settings before; `refusal` makes every change fail.
class StandInLoginItems final : public LoginItemService {
public:
    Status status() override { return current; }
    void register_item() override {
        calls.push_back("register");
        if (!refusal.empty()) throw std::runtime_error(refusal);
        current = needs_approval ? Status::requires_approval : Status::enabled;
    }
    void unregister_item() override {
        calls.push_back("unregister");
        if (!refusal.empty()) throw std::runtime_error(refusal);
        current = Status::not_registered;
    }
    void open_login_items_settings() override { calls.push_back("open settings"); }

    Status current = Status::not_registered;
    bool needs_approval = false;
    std::string refusal;
    std::vector<std::string> calls;
};

class LoginItem : public ::testing::Test {
protected:
    void leave_legacy_agent() { LaunchAgent(dir.path(), LABEL).set_launch_at_login(true); }
    bool legacy_agent_left() const { return std::filesystem::exists(dir / "Library/LaunchAgents/app.example.Dictation.plist"); }

    static constexpr const char* LABEL = "app.example.Dictation";
    test::ScratchDir dir;
    std::shared_ptr<StandInLoginItems> items = std::make_shared<StandInLoginItems>();
    LoginItemLaunchAtLogin setting{items, LaunchAgent(dir.path(), LABEL)};
};

TEST_F(LoginItem, TurningOnRegistersAndTurningOffUnregisters) {
    EXPECT_FALSE(setting.is_launch_at_login_enabled());
    setting.set_launch_at_login(true);
    EXPECT_TRUE(setting.is_launch_at_login_enabled());
    setting.set_launch_at_login(true);  // already on: nothing asked twice
    setting.set_launch_at_login(false);
    EXPECT_FALSE(setting.is_launch_at_login_enabled());
    setting.set_launch_at_login(false);
    EXPECT_THAT(items->calls, ElementsAre("register", "unregister"));
    EXPECT_FALSE(legacy_agent_left());
}

TEST_F(LoginItem, ARegistrationAwaitingApprovalReadsAsOnAndOpensTheSettings) {
    items->needs_approval = true;
    setting.set_launch_at_login(true);
    EXPECT_TRUE(setting.is_launch_at_login_enabled());
    EXPECT_THAT(items->calls, ElementsAre("register", "open settings"));
}

TEST_F(LoginItem, AnEarlierLaunchAgentReadsAsOnAndGoesWithTheNextChange) {
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        leave_legacy_agent();
        items->current = Status::not_registered;
        EXPECT_TRUE(setting.is_launch_at_login_enabled());
        setting.set_launch_at_login(wanted);
        EXPECT_FALSE(legacy_agent_left());
        EXPECT_EQ(setting.is_launch_at_login_enabled(), wanted);
    }
}

TEST_F(LoginItem, ARefusalPropagatesAndLeavesEverythingAsItWas) {
    leave_legacy_agent();
    items->refusal = "Operation not permitted";
    EXPECT_THROW(setting.set_launch_at_login(true), std::runtime_error);
    EXPECT_TRUE(legacy_agent_left());
    EXPECT_EQ(items->current, Status::not_registered);

    items->current = Status::enabled;
    EXPECT_THROW(setting.set_launch_at_login(false), std::runtime_error);
    EXPECT_TRUE(setting.is_launch_at_login_enabled());
}

}  // namespace
}  // namespace quillory
