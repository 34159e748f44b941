// The recording overlay and the hint island on a real X server: where they appear, that
// another application keeps the keyboard while they are up, and that clicks go through.
// QUILLORY_SCREENSHOT_DIR=<folder> also saves screenshots of them there.
#include <gtest/gtest.h>
#include "build_paths.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/platform_floating_window.h"
#include "core/ui/hint_island.h"
#include "core/ui/hint_island_look.h"
#include "core/ui/random_source.h"
#include "core/ui/recording_overlay.h"
#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_floating_surfaces.h"
#include "desktop_qt/qt_painter_canvas.h"
#include "field_helper_process.h"
#include "support/rig.h"

// Xlib's macros clash with the headers above, so it comes last.
#include "platform_linux/x11/x11_display.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::FieldHelper;
using test::serve_until;

const std::filesystem::path ASSETS = std::filesystem::path(QUILLORY_SOURCE_DIR) / "resources/assets";

QApplication& application() {
    static int argc = 1;
    static char name[] = "integration_floating";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool operator==(const WindowBox&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowBox& box) {
    return out << box.width << "x" << box.height << "+" << box.x << "+" << box.y << (box.viewable ? "" : " (unmapped)");
}

// Where the X server has the window, in root coordinates.
WindowBox x_window_box(unsigned long window) {
    const X11DisplayPtr display = open_x11_display();
    XWindowAttributes attributes{};
    if (!display || !XGetWindowAttributes(display.get(), window, &attributes)) return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height, attributes.map_state == IsViewable};
}

unsigned long x_focus_window() {
    const X11DisplayPtr display = open_x11_display();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display.get(), &focus, &revert);
    return focus;
}

int island_width_for(const std::string& text) {
    return island_width(qt_measure_text(text, island_look::TEXT_FONT).width);
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The one visible top-level window of this process (the floating surface).
unsigned long our_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) return static_cast<unsigned long>(widget->winId());
    }
    return 0;
}

void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    serve_until([&] { return std::chrono::steady_clock::now() >= until; }, time + 1s);
}

void screenshot(const std::string& name, const WindowBox& box) {
    const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR");
    if (!folder) return;
    run("xsetroot -solid '#6f8fae'");  // a desktop-like backdrop instead of black
    settle(std::chrono::milliseconds(100));
    std::ostringstream command;
    command << "import -window root -crop " << box.width + 40 << "x" << box.height + 30 << "+" << box.x - 20 << "+"
            << box.y - 15 << " +repage '" << folder << "/" << name << ".png'";
    run(command.str());
}

class FloatingRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("display");
        application();
        desktop = std::make_shared<QtDesktop>();
        surfaces = std::make_shared<QtFloatingSurfaces>(
            FloatingWindowHooks{platform_has_compositor, platform_prepare_floating_window});
        helper = std::make_unique<FieldHelper>();
        // The pointer on the (only) screen; the indicators go to its bottom centre.
        run("xdotool mousemove 200 200");
        helper->focus();
    }

    std::shared_ptr<QtDesktop> desktop;
    std::shared_ptr<QtFloatingSurfaces> surfaces;
    std::unique_ptr<FieldHelper> helper;
};

// The field keeps the focus and gets what is typed (xdotool types to the focused window).
void expect_field_keeps_the_keyboard(FieldHelper& helper, const std::string& what) {
    EXPECT_EQ(x_focus_window(), helper.window()) << what;
    EXPECT_EQ(helper.request("status"), "status 1 1") << what;
    helper.set_text("");
    run("xdotool key 43 31");  // h, i by key code
    EXPECT_EQ(helper.wait_for_text("hi"), "hi") << what;
}

TEST_F(FloatingRigTest, OverlayAppearsAtTheBottomCentreAndLeavesTheKeyboardAlone) {
    auto overlay = RecordingOverlay::make(desktop, surfaces, ASSETS, make_random_source());
    overlay->show(std::nullopt, std::nullopt);
    settle(200ms);
    const unsigned long window = our_window();
    ASSERT_NE(window, 0u);
    // 1280 x 800 screen: (1280 - 180) / 2 = 550; 800 - 40 - 34 = 726.
    EXPECT_EQ(x_window_box(window), (WindowBox{550, 726, 180, 34, true}));
    expect_field_keeps_the_keyboard(*helper, "overlay");

    for (const double level : {0.0, 0.35, 1.0}) {
        overlay->update_audio_level(level);
        settle(600ms);
        screenshot("overlay_level_" + std::to_string(static_cast<int>(level * 100)), x_window_box(window));
    }
    overlay->hide();
    settle(100ms);
    EXPECT_EQ(our_window(), 0u);
    EXPECT_FALSE(x_window_box(window).viewable);
}

TEST_F(FloatingRigTest, IslandAppearsAtTheBottomCentreAndLeavesTheKeyboardAlone) {
    auto island = HintIsland::make(desktop, surfaces, ASSETS);
    island->show_hotkey_hint("Menu");
    settle(200ms);
    unsigned long window = our_window();
    ASSERT_NE(window, 0u);
    const int width = island_width_for("Hold Menu to dictate");
    EXPECT_EQ(x_window_box(window), (WindowBox{(1280 - width) / 2, 800 - 40 - 36, width, 36, true}));
    expect_field_keeps_the_keyboard(*helper, "hint");
    screenshot("island_hint", x_window_box(window));

    island->show_permission_warning();
    settle(300ms);
    window = our_window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x_window_box(window).y, 800 - 40 - 36);
    expect_field_keeps_the_keyboard(*helper, "warning");
    screenshot("island_warning", x_window_box(window));
    island->hide();
}

TEST_F(FloatingRigTest, AClickOnThePillReachesTheWindowUnderIt) {
    auto overlay = RecordingOverlay::make(desktop, surfaces, ASSETS, make_random_source());
    overlay->show(COLOR_GREEN, std::string("icon_green.png"));
    settle(200ms);
    const WindowBox pill = x_window_box(our_window());
    ASSERT_TRUE(pill.viewable);
    overlay->update_audio_level(1.0);
    settle(600ms);
    screenshot("overlay_command_100", pill);

    // Put the field's middle under the pill's middle.
    std::istringstream field(helper->request("field"));
    std::string word;
    int x = 0, y = 0, width = 0, height = 0;
    field >> word >> x >> y >> width >> height;
    ASSERT_EQ(word, "field");
    const WindowBox helper_box = x_window_box(helper->window());
    const int centre_x = pill.x + pill.width / 2;
    const int centre_y = pill.y + pill.height / 2;
    run("xdotool windowmove " + std::to_string(helper->window()) + " " +
        std::to_string(helper_box.x + centre_x - (x + width / 2)) + " " +
        std::to_string(helper_box.y + centre_y - (y + height / 2)));
    settle(200ms);
    ASSERT_EQ(x_window_box(our_window()), pill);  // still above the helper, which was mapped first

    // A long text with the cursor at its end; a click in the middle moves the cursor there.
    const std::string text(60, 'w');
    helper->set_text(text);
    run("xdotool mousemove " + std::to_string(centre_x) + " " + std::to_string(centre_y) + " click 1");
    settle(200ms);
    run("xdotool key 53");  // x
    std::string seen;
    serve_until(
        [&] {
            seen = helper->text();
            return seen.size() == text.size() + 1;
        },
        3s);
    ASSERT_EQ(seen.size(), text.size() + 1);
    EXPECT_NE(seen.back(), 'x') << "the click did not reach the field under the pill: " << seen;
    EXPECT_EQ(x_focus_window(), helper->window());
    overlay->hide();
}

}  // namespace
}  // namespace quillory
