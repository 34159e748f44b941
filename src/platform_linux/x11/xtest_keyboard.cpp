#include "platform_linux/x11/xtest_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/insertion/app_context.h"
#include "platform_linux/x11/x11_active_window.h"
#include "platform_linux/x11/x11_error_trap.h"

namespace quillory {
namespace {

struct ModifierMapDeleter {
    void operator()(XModifierKeymap* map) const {
        if (map) XFreeModifiermap(map);
    }
};

bool key_down(const std::array<char, 32>& keys, KeyCode code) {
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1U;
}

KeyCode required_keycode(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) {
        throw std::runtime_error(std::string("no key types '") + XKeysymToString(symbol) +
                                 "' in the current keyboard layout");
    }
    return code;
}

}  // namespace

XTestKeyboard::XTestKeyboard(const std::string& display_name) : _display(open_x11_display(display_name)) {
    if (!_display) throw std::runtime_error("cannot open the X display for synthetic keystrokes");
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(_display.get(), &event_base, &error_base, &major, &minor)) {
        throw std::runtime_error("the X server lacks the XTest extension");
    }
}

void XTestKeyboard::post_copy() { _post_chord(Chord::copy); }

void XTestKeyboard::post_paste() { _post_chord(Chord::paste); }

void XTestKeyboard::post_undo() { _post_chord(Chord::undo); }

void XTestKeyboard::_post_chord(Chord chord) {
    std::lock_guard lock(_mutex);
    Display* display = _display.get();
    _refresh_keyboard_mapping();

    const std::string window = x11_active_window_class(display);
    const bool terminal = is_terminal_app(window);
    if (terminal && chord == Chord::undo) {
        throw std::runtime_error("no undo keystroke is sent to a terminal (" + window +
                                 "): Control+Z would suspend its program");
    }
    // Never fake a release of a key the user holds, and never send a chord the held key
    // would change: after the wait, a modifier still down means nothing is sent.
    if (const std::string held = _wait_for_modifiers_released(); !held.empty()) {
        throw std::runtime_error("the " + held + " key was still held, so no keystroke was sent");
    }

    const KeyCode control = required_keycode(display, XK_Control_L);
    const KeyCode shift = terminal ? required_keycode(display, XK_Shift_L) : 0;
    const KeySym letter = chord == Chord::copy ? XK_c : chord == Chord::paste ? XK_v : XK_z;
    const KeyCode key = required_keycode(display, letter);

    X11ErrorTrap trap(display);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    if (shift != 0) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    if (shift != 0) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    if (const int code = trap.sync()) {
        char text[256] = {};
        XGetErrorText(display, code, text, sizeof text);
        throw std::runtime_error(std::string("the X server refused a synthetic keystroke: ") + text);
    }
}

// Xlib caches the keyboard mapping per connection and refreshes it only when it sees the
// server's MappingNotify, which arrives as an event on this otherwise idle connection.
void XTestKeyboard::_refresh_keyboard_mapping() {
    Display* display = _display.get();
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

std::string XTestKeyboard::_wait_for_modifiers_released() {
    const auto deadline = std::chrono::steady_clock::now() + MODIFIER_RELEASE_TIMEOUT;
    std::string held = _held_modifier();
    while (!held.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(MODIFIER_POLL_INTERVAL);
        held = _held_modifier();
    }
    return held;
}

std::string XTestKeyboard::_held_modifier() {
    Display* display = _display.get();
    std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
    if (!map) return {};
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    const int per_modifier = map->max_keypermod;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) continue;  // Caps Lock's key is not held while it is on
        for (int i = 0; i < per_modifier; ++i) {
            const KeyCode code = map->modifiermap[modifier * per_modifier + i];
            if (code == 0 || !key_down(keys, code)) continue;
            const char* name = XKeysymToString(XkbKeycodeToKeysym(display, code, 0, 0));
            return name ? name : "keycode " + std::to_string(code);
        }
    }
    return {};
}

}  // namespace quillory
