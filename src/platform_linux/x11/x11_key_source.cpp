#include "platform_linux/x11/x11_key_source.h"

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <type_traits>
#include <cerrno>
#include <cstdlib>

#include "platform_linux/x11/x11_error_trap.h"

namespace quillory {

static_assert(std::is_same_v<KeySym, X11KeyTranslator::KeySym>);

X11KeySource::X11KeySource(std::uint64_t event_mask, std::string display_name)
    : _event_mask(event_mask), _display_name(std::move(display_name)) {}

X11KeySource::~X11KeySource() = default;

bool X11KeySource::_fail(std::string message) {
    _error = "X11: " + std::move(message);
    _display.reset();
    return false;
}

bool X11KeySource::open() {
    if (_display) return true;
    _error.clear();
    const char* env_display = std::getenv("DISPLAY");
    const std::string name = !_display_name.empty() ? _display_name : env_display ? env_display : "";
    _display.reset(XOpenDisplay(_display_name.empty() ? nullptr : _display_name.c_str()));
    if (!_display) return _fail("cannot open display '" + name + "'");
    Display* display = _display.get();

    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, "XInputExtension", &_xi_opcode, &first_event, &first_error)) {
        return _fail("the X server has no XInput extension");
    }
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        return _fail("the X server has no XInput 2 (it offers " + std::to_string(major) + "." +
                     std::to_string(minor) + ")");
    }

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    {
        X11ErrorTrap trap(display);
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        if (const int code = trap.sync()) {
            return _fail("selecting raw key events failed (X error " + std::to_string(code) + ")");
        }
    }
    if ((_event_mask & key_event_mask::WITHHOLD_GLOBE) != 0) _withhold_menu_key();
    _seed_held_keys();
    return true;
}

// A passive grab of the Menu key on the root window: while it is held the keyboard is ours,
// so the focused application never sees the key (nor keys pressed with it), and the grab
// ends by itself when Menu goes up. Raw events still reach every client that selected them,
// this one included, grab or no grab. Another client's grab of the key wins; the hotkey
// then works as before, with the key reaching the application too.
void X11KeySource::_withhold_menu_key() {
    Display* display = _display.get();
    int min_keycode = 0;
    int max_keycode = 0;
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    // Without this, a held key repeats as release-and-press pairs in core events.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    X11ErrorTrap trap(display);
    for (int code = min_keycode; code <= max_keycode; ++code) {
        if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0) != XK_Menu) continue;
        XGrabKey(display, code, AnyModifier, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    }
    static_cast<void>(trap.sync());
}

// Modifiers already held when listening starts count as held (raw events only tell changes).
void X11KeySource::_seed_held_keys() {
    std::array<char, 32> keys{};
    XQueryKeymap(_display.get(), keys.data());
    for (unsigned int code = 8; code < 256; ++code) {
        if ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1U) {
            _translator.seed(code, XkbKeycodeToKeysym(_display.get(), static_cast<KeyCode>(code), 0, 0));
        }
    }
}

bool X11KeySource::run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) {
    if (!_display && !open()) return false;
    Display* display = _display.get();
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (should_continue()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            _handle(event, sink);
        }
        connection.revents = 0;
        if (poll(&connection, 1, SLICE_MS) < 0 && errno != EINTR) return _fail("waiting for X events failed");
        // A lost server surfaces in the next XPending as Xlib's fatal I/O error, which ends
        // the program like every other client of that server (the Qt shell included).
    }
    return true;
}

void X11KeySource::_handle(XEvent& event, const std::function<void(const KeyEvent&)>& sink) {
    Display* display = _display.get();
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.type == KeyPress || event.type == KeyRelease) {
        // While our grab of the Menu key is active the keyboard's events come to this
        // connection as core events, and the server sends the grabbing client no raw ones.
        // A key seen both ways is translated once: the translator ignores a repeated state.
        const unsigned int x_keycode = event.xkey.keycode;
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(x_keycode), 0, 0);
        const auto translated = _translator.translate(x_keycode, keysym, event.type == KeyPress);
        if (translated && (_event_mask & key_event_mask::of(translated->type)) != 0) sink(*translated);
        return;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != _xi_opcode) return;
    if (!XGetEventData(display, cookie)) return;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const auto x_keycode = static_cast<unsigned int>(raw->detail);
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(x_keycode), 0, 0);
        const auto translated = _translator.translate(x_keycode, keysym, cookie->evtype == XI_RawKeyPress);
        if (translated && (_event_mask & key_event_mask::of(translated->type)) != 0) sink(*translated);
    }
    XFreeEventData(display, cookie);
}

}  // namespace quillory
