// Keystrokes and the focused app on a wlroots compositor, with real parts: our virtual
// keyboard into a native GTK field (another process) in the rig's headless Sway, the field's
// app id read back over Sway's IPC, the clipboard set and read with wl-clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "core/insertion/app_context.h"
#include "native_field.h"
#include "platform_linux/wayland/compositor_ipc.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "support/audio_samples.h"
#include "support/rig.h"

namespace quillory::test {
namespace {

std::string swaysock() {
    const char* path = std::getenv("SWAYSOCK");
    return path ? path : "";
}

VirtualKeyboard::FocusedApp sway_focus() {
    return [] { return sway_focused_app(swaysock()); };
}

// Sway's focused app once it is `app_id` (the compositor may still be settling its focus
// when the field reports it), else its last answer.
std::string focused_app_once(const std::string& app_id) {
    std::string focused;
    for (int i = 0; i < 100 && (focused = sway_focused_app(swaysock())) != app_id; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return focused;
}

// wl-copy stays behind to serve the text: it must not hold the test's output open, which the
// test runner waits on.
void put_on_clipboard(const std::string& text) {
    ASSERT_EQ(run_command("printf %s " + shell_quote(text) + " | wl-copy >/dev/null 2>&1"), 0);
}

class WaylandKeystrokes : public ::testing::Test {
protected:
    void SetUp() override { QUILLORY_REQUIRE_RIG("wayland"); }
};

TEST_F(WaylandKeystrokes, PasteReachesANativeFieldAsOneControlV) {
    // The rig's seat has no keyboard of its own: ours is the one that gives the field focus.
    VirtualKeyboard keyboard(sway_focus());
    NativeField field("org.quillory.Field", "hello");
    EXPECT_EQ(focused_app_once("org.quillory.Field"), "org.quillory.Field");
    put_on_clipboard(" world");
    keyboard.post_paste();
    EXPECT_EQ(field.wait_for_text("hello world"), "hello world");
    EXPECT_EQ(field.keys(), std::vector<std::string>{"v ctrl"});
}

TEST_F(WaylandKeystrokes, ATerminalGetsControlShiftAndNeverUndo) {
    VirtualKeyboard keyboard(sway_focus());
    NativeField field("foot", "prompt");
    ASSERT_EQ(focused_app_once("foot"), "foot");
    EXPECT_EQ(AppContext([] { return sway_focused_app(swaysock()); }).get_cleanup_context(), "code");
    keyboard.post_paste();
    keyboard.post_copy();
    EXPECT_THROW(keyboard.post_undo(), std::runtime_error);
    keyboard.post_paste();  // a marker: everything before it has arrived once it has
    const std::vector<std::string> expected{"V ctrl,shift", "C ctrl,shift", "V ctrl,shift"};
    for (int i = 0; i < 100 && field.keys().size() < expected.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(field.keys(), expected);
}

TEST_F(WaylandKeystrokes, OnAGermanLayoutUndoIsTheKeyThatTypesZThere) {
    // Without a keyboard on the seat the layout comes from the XKB environment.
    ::setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    VirtualKeyboard keyboard(sway_focus());
    ::unsetenv("XKB_DEFAULT_LAYOUT");
    NativeField field("org.quillory.Field", "Grüße");
    put_on_clipboard(" aus Köln");
    keyboard.post_paste();
    EXPECT_EQ(field.wait_for_text("Grüße aus Köln"), "Grüße aus Köln");
    keyboard.post_undo();
    keyboard.post_copy();
    for (int i = 0; i < 100 && field.keys().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(field.keys(), (std::vector<std::string>{"v ctrl", "z ctrl", "c ctrl"}));
}

}  // namespace
}  // namespace quillory::test
