// Reading the focused window from the compositors' IPC replies.
#include "platform_linux/wayland/compositor_ipc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillory {
namespace {

// A trimmed tree as Sway 1.7 sends it: root, output, workspace, a split container with a
// native window and, floating, an XWayland one; `focused` marks one of them.
std::string sway_tree(const std::string& native_focused, const std::string& xwayland_focused,
                      const std::string& workspace_focused = "false") {
    // The flags are spliced in as bare JSON text, so "true" becomes a boolean and not a string.
    // The native window sits under nodes and the XWayland one under floating_nodes, so the search
    // has to follow both lists.
    return R"({"id":1,"type":"root","focused":false,"nodes":[
      {"id":3,"type":"output","name":"HEADLESS-1","focused":false,"nodes":[
        {"id":4,"type":"workspace","name":"1","focused":)" + workspace_focused + R"(,"nodes":[
          {"id":5,"type":"con","focused":false,"app_id":null,"nodes":[
            {"id":6,"type":"con","focused":)" + native_focused + R"(,"app_id":"foot","pid":100,"nodes":[],"floating_nodes":[]}
          ],"floating_nodes":[]}
        ],"floating_nodes":[
          {"id":7,"type":"floating_con","focused":)" + xwayland_focused + R"(,"app_id":null,"shell":"xwayland",
           "window_properties":{"class":"Code","instance":"code","title":"x"},"nodes":[],"floating_nodes":[]}
        ]}
      ]}
    ]})";
}

// One reply and the app expected from it. An empty string means a readable tree that names no app;
// nullopt means the reply could not be read as a JSON object.
struct TreeCase {
    std::string name;
    std::string json;
    std::optional<std::string> app;
};

class SwayTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SwayTree, NamesTheFocusedWindow) {
    EXPECT_EQ(focused_app_in_sway_tree(GetParam().json), GetParam().app);
}

// An app_id is used first, then the window class, then the instance: with class "" the answer is
// "xterm". A focused value of "yes" does not count as true, and an app_id of 7 gives no name.
// Cutting the tree at 200 characters leaves its brackets open, hence nullopt.
INSTANTIATE_TEST_SUITE_P(
    Replies, SwayTree,
    ::testing::Values(
        TreeCase{"NativeWindowByAppId", sway_tree("true", "false"), "foot"},
        TreeCase{"XWaylandWindowByClass", sway_tree("false", "true"), "Code"},
        TreeCase{"EmptyWorkspaceHasNoApp", sway_tree("false", "false", "true"), ""},
        TreeCase{"NothingFocused", sway_tree("false", "false"), ""},
        TreeCase{"XWaylandWithoutClassByInstance",
                 R"({"nodes":[{"focused":true,"window_properties":{"class":"","instance":"xterm"}}]})", "xterm"},
        TreeCase{"WrongTypesAreSkipped",
                 R"({"nodes":[{"focused":"yes","app_id":"a"},{"focused":true,"app_id":7,"nodes":5}]})", ""},
        TreeCase{"Truncated", sway_tree("true", "false").substr(0, 200), std::nullopt},
        TreeCase{"NotJson", "i3-ipc garbage", std::nullopt},
        TreeCase{"Empty", "", std::nullopt},
        TreeCase{"NotAnObject", R"(["focused", true])", std::nullopt}),
    [](const ::testing::TestParamInfo<TreeCase>& param_info) { return param_info.param.name; });

// The JSON is well formed, with 200 levels around one focused window. The answer is an empty
// string, neither "deep" nor nullopt, so the depth limit ends the search without rejecting the
// reply.
TEST(SwayTree, ATreeTooDeepToBeRealIsNotFollowed) {
    std::string json;
    for (int i = 0; i < 200; ++i) json += R"({"focused":false,"nodes":[)";
    json += R"({"focused":true,"app_id":"deep"})";
    for (int i = 0; i < 200; ++i) json += "]}";
    EXPECT_EQ(focused_app_in_sway_tree(json), "");
}

// An empty class falls back to initialClass. An object with neither gives an empty string, while
// text that is not JSON gives nullopt.
TEST(HyprlandReply, NamesTheActiveWindowsClass) {
    EXPECT_EQ(active_class_in_hyprland_reply(R"({"address":"0x1","class":"kitty","initialClass":"kitty"})"), "kitty");
    EXPECT_EQ(active_class_in_hyprland_reply(R"({"class":"","initialClass":"org.gnome.Console"})"), "org.gnome.Console");
    EXPECT_EQ(active_class_in_hyprland_reply("{}"), "");
    EXPECT_EQ(active_class_in_hyprland_reply("Invalid"), std::nullopt);
}

// A failed connection, or an empty path, ends in the same empty answer as having no focused app.
TEST(CompositorIpc, ANonexistentSocketAnswersNothing) {
    EXPECT_EQ(sway_focused_app("/nonexistent/sway-ipc.sock"), "");
    EXPECT_EQ(sway_focused_app(""), "");
    EXPECT_EQ(hyprland_active_app("/nonexistent/.socket.sock"), "");
}

}  // namespace
}  // namespace quillory
