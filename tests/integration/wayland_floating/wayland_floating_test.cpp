// The recording pill and the hint island in a Wayland session: on headless Sway's layer
// shell, over a native Wayland text field (GTK 3) in another process. Where they appear is
// read from grim's screenshots; the field keeps the keyboard focus and gets what wtype types
// while they are up. QUILLORY_SCREENSHOT_DIR=<folder> also saves pictures of them there.
#include <gtest/gtest.h>
#include "build_paths.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/platform_floating_window.h"
#include "core/ui/hint_island.h"
#include "core/ui/hint_island_look.h"
#include "core/ui/random_source.h"
#include "core/ui/recording_overlay.h"
#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_floating_surfaces.h"
#include "desktop_qt/qt_painter_canvas.h"
#include "platform_linux/wayland/layer_shell_layer.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path ASSETS = fs::path(QUILLORY_SOURCE_DIR) / "resources/assets";
const fs::path FIELD = fs::path(QUILLORY_SOURCE_DIR) / "tests/integration/wayland_floating/gtk_field.py";
// The rig's output is 1280 x 800; the indicators sit 40 points above its bottom, centred.
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;

// Qt on its Wayland platform, as the app runs in a Wayland session without XWayland.
QApplication& application() {
    static int argc = 1;
    static char name[] = "integration_wayland_floating";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    static QApplication app(argc, argv);
    return app;
}

// Runs the event loop (and with it our Wayland connection) for `time`.
void settle(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string command_output(const std::string& command) {
    int status = 0;
    std::string output = run_command(command, status);
    EXPECT_EQ(status, 0) << command;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The app id of the window that has Sway's keyboard focus.
std::string focused_app_id() {
    return command_output(
        "swaymsg -t get_tree -r | /usr/bin/python3 -c 'import json, sys\n"
        "def walk(node):\n"
        "    if node.get(\"focused\"): return node.get(\"app_id\") or node.get(\"name\")\n"
        "    for child in node.get(\"nodes\", []) + node.get(\"floating_nodes\", []):\n"
        "        found = walk(child)\n"
        "        if found: return found\n"
        "print(walk(json.load(sys.stdin)))'");
}

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class WaylandFloatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("wayland");
        application();
        field = std::make_unique<ProgramRun>("/usr/bin/python3", std::vector<std::string>{FIELD.string()},
                                             std::map<std::string, std::optional<std::string>>{{"GDK_BACKEND", "wayland"}});
        ASSERT_TRUE(field->wait_for_stdout("ready", 20s)) << field->stderr_text();
        settle(300ms);
        ASSERT_EQ(focused_app_id(), "quillory-test-field");
        layer = make_platform_floating_layer(QGuiApplication::platformName().toStdString());
        ASSERT_NE(dynamic_cast<wayland::LayerShellLayer*>(layer.get()), nullptr) << "Sway offers the layer shell";
        desktop = std::make_shared<QtDesktop>();
        surfaces = std::make_shared<QtFloatingSurfaces>(FloatingWindowHooks{{}, {}, layer});
        before = screenshot("before");
    }

    // The whole screen as grim sees it (the compositor's own picture).
    QImage screenshot(const std::string& name) {
        const fs::path file = pictures.path() / (name + ".png");
        command_output("grim '" + file.string() + "'");
        QImage image(QString::fromStdString(file.string()));
        EXPECT_EQ(image.size(), QSize(SCREEN_WIDTH, SCREEN_HEIGHT)) << name;
        return image;
    }

    // Saves the screen around `box` for the documentation, when asked to.
    void keep_picture(const std::string& name, const Box& box) {
        const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR");
        if (!folder) return;
        command_output("grim -g '" + std::to_string(box.x - 60) + "," + std::to_string(box.y - 40) + " " +
                       std::to_string(box.width + 120) + "x" + std::to_string(box.height + 60) + "' '" + folder +
                       "/" + name + ".png'");
    }

    // The field gets what is typed on the (virtual) keyboard, and keeps Sway's focus.
    void expect_field_keeps_the_keyboard(const std::string& what, const std::string& text) {
        EXPECT_EQ(focused_app_id(), "quillory-test-field") << what;
        // wtype's keyboard appears with it: a short pause lets the field take its keymap.
        command_output("wtype -s 400 " + text);
        EXPECT_TRUE(field->wait_for_stdout("line " + text, 5s)) << what << field->stdout_text();
        EXPECT_EQ(focused_app_id(), "quillory-test-field") << what;
    }

    void TearDown() override {
        if (field) field->send_signal(SIGTERM);
    }

    ScratchDir pictures;
    std::unique_ptr<ProgramRun> field;
    std::shared_ptr<FloatingLayer> layer;
    std::shared_ptr<QtDesktop> desktop;
    std::shared_ptr<QtFloatingSurfaces> surfaces;
    QImage before;
};

bool dark(const QColor& color) { return color.red() < 120 && color.green() < 120 && color.blue() < 120; }

TEST_F(WaylandFloatingTest, PillFloatsAtTheBottomCentreOverTheFieldWhichKeepsTheKeyboard) {
    auto overlay = RecordingOverlay::make(desktop, surfaces, ASSETS, make_random_source());
    overlay->show(std::nullopt, std::nullopt);
    overlay->update_audio_level(0.6);
    settle(600ms);
    const Box pill{(SCREEN_WIDTH - 180) / 2, SCREEN_HEIGHT - 40 - 34, 180, 34};
    const QImage shown = screenshot("pill");
    // The pill's dark face near its right end, the first bar in the blue accent, and the
    // field unchanged just outside the pill (away from the field's blinking cursor, which
    // waits on the line under the pill's middle).
    EXPECT_TRUE(dark(shown.pixelColor(pill.x + 170, pill.y + 17))) << shown.pixelColor(pill.x + 170, pill.y + 17).name().toStdString();
    const QColor bar = shown.pixelColor(pill.x + 37, pill.y + 17);
    EXPECT_GT(bar.blue(), 200) << bar.name().toStdString();
    EXPECT_LT(bar.red(), 80) << bar.name().toStdString();
    for (const auto& [x, y] : {std::pair{pill.x - 3, pill.y + 17}, std::pair{pill.x + 30, pill.y - 3},
                               std::pair{pill.x + pill.width + 2, pill.y + 17}, std::pair{pill.x + 30, pill.y + pill.height + 2}}) {
        EXPECT_EQ(shown.pixelColor(x, y), before.pixelColor(x, y)) << x << "," << y;
    }
    keep_picture("wayland_overlay_over_field", pill);

    expect_field_keeps_the_keyboard("while the pill is shown", "hello");
    overlay->hide();
    settle(300ms);
    const QImage hidden = screenshot("hidden");
    EXPECT_EQ(hidden.pixelColor(pill.x + 170, pill.y + 17), before.pixelColor(pill.x + 170, pill.y + 17));
}

TEST_F(WaylandFloatingTest, IslandFloatsAtTheBottomCentreAndTheFieldKeepsTheKeyboard) {
    auto island = HintIsland::make(desktop, surfaces, ASSETS);
    island->show_hotkey_hint("Menu");
    settle(600ms);
    const int width = island_width(qt_measure_text("Hold Menu to dictate", island_look::TEXT_FONT).width);
    const Box box{(SCREEN_WIDTH - width) / 2, SCREEN_HEIGHT - 40 - 36, width, 36};
    const QImage shown = screenshot("island");
    EXPECT_TRUE(dark(shown.pixelColor(box.x + box.width - 12, box.y + 18)));
    EXPECT_EQ(shown.pixelColor(box.x - 3, box.y + 18), before.pixelColor(box.x - 3, box.y + 18));
    EXPECT_EQ(shown.pixelColor(box.x + box.width + 2, box.y + 18), before.pixelColor(box.x + box.width + 2, box.y + 18));
    keep_picture("wayland_island_over_field", box);
    expect_field_keeps_the_keyboard("while the island is shown", "island");
    island->hide();
}

}  // namespace
}  // namespace quillory::test
