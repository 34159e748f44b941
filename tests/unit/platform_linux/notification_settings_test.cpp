/*
 * Checks how a colon-separated desktop string becomes the list of commands that open a
 * notification settings panel. Each table row pairs one string with the exact list expected, every
 * command being a program followed by its arguments. The lists are compared whole, so the order of
 * the commands counts too.
 */
#include "platform_linux/common/notification_settings.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

using Commands = std::vector<std::vector<std::string>>;

struct DesktopCase {
    const char* name;
    std::string current_desktop;
    Commands commands;
};

class NotificationSettings : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(NotificationSettings, KnownDesktopsOpenTheirOwnPanel) {
    EXPECT_EQ(notification_settings_commands(GetParam().current_desktop), GetParam().commands);
}

// Unity and GNOME share a panel, so "Unity:GNOME" gives one command, not two. Empty and unknown
// names add none.
INSTANTIATE_TEST_SUITE_P(
    Desktops, NotificationSettings,
    ::testing::Values(
        DesktopCase{"gnome", "GNOME", {{"gnome-control-center", "notifications"}}},
        DesktopCase{"ubuntu", "ubuntu:GNOME", {{"gnome-control-center", "notifications"}}},
        DesktopCase{"kde", "KDE", {{"systemsettings", "kcm_notifications"}}},
        DesktopCase{"xfce_lower_case", "xfce", {{"xfce4-notifyd-config"}}},
        DesktopCase{"cinnamon", "X-Cinnamon", {{"cinnamon-settings", "notifications"}}},
        DesktopCase{"two_known_in_order", "MATE:GNOME",
                    {{"mate-notification-properties"}, {"gnome-control-center", "notifications"}}},
        DesktopCase{"same_panel_once", "Unity:GNOME", {{"gnome-control-center", "notifications"}}},
        DesktopCase{"unknown", "i3", {}}, DesktopCase{"unset", "", {}}, DesktopCase{"only_colons", ":::", {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace quillory
