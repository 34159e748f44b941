// The listeners on the real X11 key source: keys pressed with xdotool (numeric key codes:
// by name xdotool also presses the left twin of a right-hand modifier) reach the
// listeners through XInput2 raw events; other clients get every key but the Menu key
// that stands in for Globe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/menu/key_wording.h"
#include "core/input/make_listener.h"
#include "core/platform/platform_key_source.h"
#include "platform_linux/x11/x11_display.h"
#include "platform_linux/x11/x11_key_source.h"
#include "support/listener_recorder.h"
#include "support/rig.h"

namespace quillory {
namespace {

using ::testing::ElementsAreArray;

void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// X key codes of the rig's keymap; the Menu key stands in for Globe.
enum RigKey : unsigned int {
    MENU = 135, SHIFT_L = 50, ALT_L = 64, ALT_R = 108, CONTROL_R = 105, SUPER_R = 134, F5 = 71, LETTER_A = 38
};

// xdotool arguments: a key pressed and let go; `keys` played while `modifier` is held; a
// pause that keeps a toggle key's presses apart.
std::string tap(unsigned int key) { return "keydown " + std::to_string(key) + " keyup " + std::to_string(key); }
std::string holding(unsigned int modifier, const std::string& keys) {
    return "keydown " + std::to_string(modifier) + " " + keys + " keyup " + std::to_string(modifier);
}
const std::string PAUSE = " sleep 0.4 ";

// The Linux words: the Menu key stands in for Globe, Alt for Option.
const GlobeKeyNames LINUX_NAMES = KeyWording::for_platform(Platform::linux_desktop).key_names;

std::string ready_line(const std::string& hotkey) {
    if (hotkey == "globe") return "[GlobeKey] Hold Alt+Menu for friendly mode";
    static const std::map<std::string, int> codes{{"alt_r", 61}, {"ctrl_r", 62}, {"cmd_r", 54}, {"f5", 96}};
    return "[HotkeyListener] Listening for " + hotkey + " (vk=" + std::to_string(codes.at(hotkey)) +
           ") — press to toggle recording";
}

// A listener for `hotkey` on the real X11 key source, started and ready to hear keys; null
// (the failure reported) when it never said it was ready.
std::unique_ptr<KeyListener> start_listener(const std::string& hotkey, test::ListenerRecorder& recorder) {
    ListenerServices services;
    services.key_source = platform_key_source_factory();
    services.log = recorder.log();
    services.names = LINUX_NAMES;
    auto listener = make_listener(hotkey, recorder.callbacks(), services);
    listener->start();
    if (!recorder.wait_for_log(ready_line(hotkey))) {
        ADD_FAILURE() << "not ready: " << ::testing::PrintToString(recorder.logs());
        return nullptr;
    }
    return listener;
}

struct KeysCase {
    std::string name;
    std::string hotkey;
    std::string keys;  // xdotool arguments, X key codes of the rig's keymap
    std::vector<std::string> expected;
};

std::ostream& operator<<(std::ostream& os, const KeysCase& c) { return os << c.name; }

class X11Listener : public ::testing::TestWithParam<KeysCase> {};

TEST_P(X11Listener, KeysFireTheCallbacksOfTheirMode) {
    QUILLORY_REQUIRE_RIG("display");
    const auto& c = GetParam();
    test::ListenerRecorder recorder;
    const auto listener = start_listener(c.hotkey, recorder);
    ASSERT_TRUE(listener);
    xdotool(c.keys);
    EXPECT_TRUE(recorder.wait_for_calls(c.expected.size()));
    EXPECT_THAT(recorder.calls(), ElementsAreArray(c.expected));
    listener->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, X11Listener,
    ::testing::Values(
        KeysCase{"MenuKeyIsGlobe", "globe", tap(MENU), {"press", "release"}},
        KeysCase{"ShiftMenuIsCommandMode", "globe", holding(SHIFT_L, tap(MENU)), {"command_press", "command_release"}},
        KeysCase{"AltMenuIsFriendlyMode", "globe", holding(ALT_L, tap(MENU)), {"friendly_press", "friendly_release"}},
        KeysCase{"RightAltHolds", "alt_r", tap(ALT_R), {"press", "release"}},
        KeysCase{"LeftAltIsNotRightAlt", "alt_r", tap(ALT_L) + " " + tap(ALT_R), {"press", "release"}},
        KeysCase{"RightAltLetGoWhileLeftAltHeldEnds", "alt_r", holding(ALT_L, tap(ALT_R)), {"press", "release"}},
        KeysCase{"ShiftRightAltIsCommandMode", "alt_r", holding(SHIFT_L, tap(ALT_R)),
                 {"command_press", "command_release"}},
        KeysCase{"ShiftRightControlStaysPlain", "ctrl_r", holding(SHIFT_L, tap(CONTROL_R)), {"press", "release"}},
        KeysCase{"RightSuperIsRightCommand", "cmd_r", tap(SUPER_R), {"press", "release"}},
        KeysCase{"F5Toggles", "f5", tap(F5) + PAUSE + holding(SHIFT_L, tap(F5)), {"press", "release"}},
        KeysCase{"ShiftF5TogglesCommandMode", "f5", holding(SHIFT_L, tap(F5)) + PAUSE + tap(F5),
                 {"command_press", "command_release"}}),
    [](const auto& param_info) { return param_info.param.name; });

// A second client with the focus: it must still receive the hotkey, and be able to grab
// the keyboard, while the listener is running.
class FocusedWindow {
public:
    FocusedWindow() : _display(XOpenDisplay(nullptr)) {
        if (!_display) return;
        Display* d = _display.get();
        _window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(d, _window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(d, _window);
        XEvent event;
        do {
            if (!next_event(event)) return;
        } while (event.type != MapNotify);
        XSetInputFocus(d, _window, RevertToParent, CurrentTime);
        XSync(d, False);
        _ready = true;
    }
    bool ready() const { return _ready; }
    Display* display() const { return _display.get(); }

    // Waits up to 5 s for the next key press or release of this window.
    bool next_key(int type, unsigned int& keycode) {
        XEvent event;
        while (next_event(event)) {
            if (event.type == type) {
                keycode = event.xkey.keycode;
                return true;
            }
        }
        return false;
    }

private:
    bool next_event(XEvent& event) {
        Display* d = _display.get();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (XPending(d) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
        XNextEvent(d, &event);
        return true;
    }

    X11DisplayPtr _display;
    Window _window = 0;
    bool _ready = false;
};

// A listener running beside a window of another client that has the focus.
class ListenerBesideAWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("display");
        ASSERT_TRUE(window.ready());
    }

    FocusedWindow window;
    test::ListenerRecorder recorder;
};

class X11GlobeStandIn : public ListenerBesideAWindow {};
class X11ListenOnly : public ListenerBesideAWindow {};

// The Menu key stands in for Globe: held, it must not reach the focused application (a
// text field would open its context menu and take the keyboard). Every other key still
// does, and once Menu is up the application can grab the keyboard as before.
TEST_F(X11GlobeStandIn, TheMenuKeyNeverReachesTheFocusedWindowButOtherKeysDo) {
    const auto listener = start_listener("globe", recorder);
    ASSERT_TRUE(listener);

    // Menu, then Shift+Menu, then the letter a: the window sees only Shift and the a.
    xdotool(tap(MENU) + PAUSE + holding(SHIFT_L, tap(MENU)) + PAUSE + tap(LETTER_A));
    EXPECT_TRUE(recorder.wait_for_calls(4));
    EXPECT_THAT(recorder.calls(), ElementsAreArray({"press", "release", "command_press", "command_release"}));
    unsigned int keycode = 0;
    std::vector<unsigned int> pressed;
    while (window.next_key(KeyPress, keycode)) {
        pressed.push_back(keycode);
        if (keycode == LETTER_A) break;
    }
    EXPECT_THAT(pressed, ElementsAreArray({SHIFT_L, LETTER_A})) << "Shift and a arrive, Menu never";

    Display* d = window.display();
    EXPECT_EQ(XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    listener->stop();
}

// Listeners for other hotkeys grab nothing: their keys reach the application as always.
TEST_F(X11ListenOnly, OtherHotkeysStillReachTheFocusedWindow) {
    const auto listener = start_listener("alt_r", recorder);
    ASSERT_TRUE(listener);

    xdotool(tap(ALT_R) + " " + tap(MENU));
    unsigned int keycode = 0;
    ASSERT_TRUE(window.next_key(KeyPress, keycode));
    EXPECT_EQ(keycode, ALT_R);
    ASSERT_TRUE(window.next_key(KeyPress, keycode));
    EXPECT_EQ(keycode, MENU);
    EXPECT_TRUE(recorder.wait_for_calls(2));
    listener->stop();
}

TEST(X11KeySource, ClosingTheSourceReleasesItsConnection) {
    QUILLORY_REQUIRE_RIG("display");
    // More sources one after another than the X server accepts clients at once: a
    // connection kept open by a closed source would make the later ones fail.
    for (int i = 0; i < 300; ++i) {
        X11KeySource source(key_event_mask::FLAGS_CHANGED);
        ASSERT_TRUE(source.open()) << "source " << i << ": " << source.error();
    }
}

TEST(X11KeySource, MissingDisplayIsAnErrorNotACrash) {
    test::ListenerRecorder recorder;
    ListenerServices services;
    services.key_source = [](std::uint64_t mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<X11KeySource>(mask, ":4242");
    };
    services.log = recorder.log();
    auto listener = make_listener("alt_r", recorder.callbacks(), services);
    listener->start();
    EXPECT_TRUE(recorder.wait_for_log("[HotkeyListener] X11: cannot open display ':4242'"));
    EXPECT_THAT(recorder.logs(), ElementsAreArray({"[HotkeyListener] ERROR: Failed to create event tap. Grant Accessibility permission.",
                                                   "[HotkeyListener] X11: cannot open display ':4242'"}));
}

}  // namespace
}  // namespace quillory
