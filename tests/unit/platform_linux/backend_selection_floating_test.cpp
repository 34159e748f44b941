// How the floating indicators float, per session and what it offers.
#include <gtest/gtest.h>

#include <string>

#include "platform_linux/backend_selection.h"

namespace quillory {
namespace {

// One row of the table. The two probe flags are given by position: first whether a layer shell was
// found, then whether an X server is reachable.
struct FloatingCase {
    std::string name;
    SessionKind session;
    FloatingProbes probes;
    FloatingBackend expected;
    // Needed beside the enum, because toolkit_windows is expected both for plain X11 and for
    // XWayland, and the log text tells the two apart.
    std::string log_part;
};

class FloatingChoiceTable : public ::testing::TestWithParam<FloatingCase> {};

// The wayland rows run through the four combinations of the two flags, so the order of preference
// is pinned down completely.
TEST_P(FloatingChoiceTable, PrefersTheLayerShellThenXWaylandAndSaysWhenNothingFloats) {
    const FloatingCase& c = GetParam();
    const FloatingChoice choice = choose_floating_backend(c.session, c.probes);
    EXPECT_EQ(choice.backend, c.expected);
    // A result of 0 from rfind with start position 0 means the line begins with this prefix.
    EXPECT_EQ(choice.log_line.rfind("[Platform] Floating windows: ", 0), 0u) << choice.log_line;
    EXPECT_NE(choice.log_line.find(c.log_part), std::string::npos) << choice.log_line;
}

// With {true, true} a Wayland session takes the layer shell, while an X11 session given the same
// flags stays with toolkit windows.
INSTANTIATE_TEST_SUITE_P(
    Sessions, FloatingChoiceTable,
    ::testing::Values(
        FloatingCase{"X11Session", SessionKind::x11, {false, true}, FloatingBackend::toolkit_windows, "X11 windows"},
        // An X11 session keeps its windows even where a layer shell was somehow found.
        FloatingCase{"X11SessionIgnoresALayerShell", SessionKind::x11, {true, true}, FloatingBackend::toolkit_windows,
                     "X11 windows"},
        FloatingCase{"WlrootsOrKdeWithXWayland", SessionKind::wayland, {true, true}, FloatingBackend::layer_shell,
                     "layer shell"},
        FloatingCase{"WlrootsOrKdeWithoutXWayland", SessionKind::wayland, {true, false}, FloatingBackend::layer_shell,
                     "layer shell"},
        FloatingCase{"GnomeThroughXWayland", SessionKind::wayland, {false, true}, FloatingBackend::toolkit_windows,
                     "through XWayland"},
        FloatingCase{"NeitherHidesThemAndSaysWhy", SessionKind::wayland, {false, false}, FloatingBackend::hidden,
                     "no layer shell and no X server"}),
    [](const ::testing::TestParamInfo<FloatingCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory
