#include "platform_linux/xtest_keyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform_linux/x11_error_trap.h"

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

void XTestKeyboard::post_copy() { _post_control_chord(XK_c); }

void XTestKeyboard::post_paste() { _post_control_chord(XK_v); }

void XTestKeyboard::post_undo() { _post_control_chord(XK_z); }

void XTestKeyboard::_post_control_chord(KeySym letter) {
    std::lock_guard lock(_mutex);
    Display* display = _display.get();
    _refresh_keyboard_mapping();
    _wait_for_modifiers_released();

    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode key = XKeysymToKeycode(display, letter);
    if (control == 0) throw std::runtime_error("no Control key in the current keyboard mapping");
    if (key == 0) {
        throw std::runtime_error(std::string("no key types '") + XKeysymToString(letter) +
                                 "' in the current keyboard layout");
    }

    X11ErrorTrap trap(display);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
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

void XTestKeyboard::_wait_for_modifiers_released() {
    const auto deadline = std::chrono::steady_clock::now() + MODIFIER_RELEASE_TIMEOUT;
    while (_modifier_held() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(MODIFIER_POLL_INTERVAL);
    }
}

bool XTestKeyboard::_modifier_held() {
    Display* display = _display.get();
    std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
    if (!map) return false;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    const int per_modifier = map->max_keypermod;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) continue;  // Caps Lock's key is not held while it is on
        for (int i = 0; i < per_modifier; ++i) {
            const KeyCode code = map->modifiermap[modifier * per_modifier + i];
            if (code != 0 && key_down(keys, code)) return true;
        }
    }
    return false;
}

}  // namespace quillory
