/*
 * Types copy, paste and undo chords through the compositor's virtual-keyboard protocol. The
 * constructor connects, binds the seat and the manager, and waits for the seat's keymap, which
 * SeatKeyboard keeps as text. For each chord, _post_chord() has _current_keymap() take in layout
 * changes and, where needed, announce a new keymap, then looks the keys up in that keymap and
 * sends them. The compositor reads our key codes through the announced keymap, so the one used for
 * the lookup and the one announced must be the same. Round trips bring in events and show
 * connection errors.
 */
#include "platform_linux/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "core/insertion/app_context.h"
#include "core/util/unique_fd.h"
#include "wayland-protocols/virtual-keyboard-unstable-v1-client.h"

namespace quillory {
namespace {

// The protocol's timestamps are 32-bit milliseconds, so the value wraps after about 49.7 days;
// only its progress matters, not its starting point.
std::uint32_t now_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

// The seat's wl_keyboard, kept only for the keymap the compositor hands every client.
struct VirtualKeyboard::SeatKeyboard {
    WlKeyboardPtr keyboard;
    std::string keymap;

    // May run again whenever the seat's devices change. A keyboard is requested only if none is
    // held, and dropped when the seat loses its last one; the keymap text read so far stays.
    static void on_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<SeatKeyboard*>(data);
        const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        if (has && !self->keyboard) {
            self->keyboard.reset(wl_seat_get_keyboard(seat));
            static constexpr wl_keyboard_listener LISTENER{&on_keymap, &on_enter, &on_leave,
                                                           &on_key,    &on_modifiers, &on_repeat};
            wl_keyboard_add_listener(self->keyboard.get(), &LISTENER, self);
        } else if (!has) {
            self->keyboard.reset();
        }
    }
    static void on_name(void*, wl_seat*, const char*) {}
    static void on_keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        // The event hands the descriptor over to us, so it is owned at once and closed on the
        // early returns too.
        const UniqueFd owned(fd);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) return;
        // Copied by the given size rather than up to a terminator. Trailing zero bytes are then
        // cut off, so that the text can be parsed and compared with other keymap texts.
        std::string text(static_cast<const char*>(mapped), size);
        ::munmap(mapped, size);
        while (!text.empty() && text.back() == '\0') text.pop_back();
        static_cast<SeatKeyboard*>(data)->keymap = std::move(text);
    }
    // The handlers from here on do nothing, but libwayland aborts when an event arrives for an
    // empty listener entry, so each one has to exist.
    static void on_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void on_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t) {}
    static void on_repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
};

VirtualKeyboard::VirtualKeyboard(FocusedApp focused_app)
    : _focused_app(std::move(focused_app)), _seat_keyboard(std::make_unique<SeatKeyboard>()), _xkb(new_xkb_context()) {
    _display = connect_wayland_display();
    if (!_display) throw std::runtime_error("no Wayland compositor to send keystrokes to");
    _globals = std::make_unique<WaylandGlobals>(_display.get());
    _seat.reset(static_cast<wl_seat*>(_globals->bind(&wl_seat_interface, 5)));
    if (!_seat) throw std::runtime_error("the compositor has no seat");
    _manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        _globals->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!_manager) throw std::runtime_error("the compositor does not offer the virtual-keyboard protocol");
    static constexpr wl_seat_listener SEAT_LISTENER{&SeatKeyboard::on_capabilities, &SeatKeyboard::on_name};
    // Attached before the first round trip, or the capabilities event would be dispatched with no
    // one listening. The listener table is static because libwayland keeps only a pointer to it.
    wl_seat_add_listener(_seat.get(), &SEAT_LISTENER, _seat_keyboard.get());
    _keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(_manager, _seat.get());
    // Capabilities, then the keymap of the keyboard they bring.
    wl_display_roundtrip(_display.get());
    // The seat's keyboard is requested from within the first round trip, so its keymap can be
    // relied on only after a second one.
    wl_display_roundtrip(_display.get());
    _check_connection("setting up the virtual keyboard");
}

VirtualKeyboard::~VirtualKeyboard() {
    if (_keyboard) zwp_virtual_keyboard_v1_destroy(_keyboard);
    // Version 1 of the manager has no destroy request, so only the client's side of it is freed.
    if (_manager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(_manager));
    // The objects are let go while the display is still open, and the final flush sends out the
    // requests this queued.
    _seat_keyboard.reset();
    _seat.reset();
    _globals.reset();
    if (_display) wl_display_flush(_display.get());
}

void VirtualKeyboard::post_copy() { _post_chord(Chord::copy); }

void VirtualKeyboard::post_paste() { _post_chord(Chord::paste); }

void VirtualKeyboard::post_undo() { _post_chord(Chord::undo); }

void VirtualKeyboard::_post_chord(Chord chord) {
    // Held for the whole chord: the strokes of two threads cannot mix, and the keymap pointer used
    // below is not replaced meanwhile.
    std::lock_guard lock(_mutex);
    const std::string window = _focused_app ? _focused_app() : std::string{};
    const bool terminal = is_terminal_app(window);
    // Refused before the first key is sent, so nothing needs releasing.
    if (terminal && chord == Chord::undo) {
        throw std::runtime_error("no undo keystroke is sent to a terminal (" + window +
                                 "): Control+Z would suspend its program");
    }
    const xkb_keysym_t letter = chord == Chord::copy ? XKB_KEY_c : chord == Chord::paste ? XKB_KEY_v : XKB_KEY_z;
    // The protocol wants a keymap before the first key, and _current_keymap() has announced one by
    // the time it returns.
    const KeyChord keys = control_chord(_current_keymap(), letter, terminal);

    zwp_virtual_keyboard_v1* keyboard = _keyboard;
    const std::uint32_t time = now_ms();
    for (const std::uint32_t modifier : keys.modifier_keys) {
        zwp_virtual_keyboard_v1_key(keyboard, time, modifier, WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    // States the modifiers and the layout group outright, ahead of the letter, so that the letter
    // is read as a shortcut and in the layout its key was found in. A plain paste thus goes:
    // Control down, this state, V down, V up, Control up, empty state.
    zwp_virtual_keyboard_v1_modifiers(keyboard, keys.modifiers, 0, 0, keys.layout);
    zwp_virtual_keyboard_v1_key(keyboard, time, keys.key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, time, keys.key, WL_KEYBOARD_KEY_STATE_RELEASED);
    for (auto modifier = keys.modifier_keys.rbegin(); modifier != keys.modifier_keys.rend(); ++modifier) {
        zwp_virtual_keyboard_v1_key(keyboard, time, *modifier, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Without this the virtual keyboard would go on reporting the modifiers and layout group set
    // above.
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    // Sends the queued requests and waits until the compositor has handled them, so a protocol
    // error is reported by this chord and not by the next.
    wl_display_roundtrip(_display.get());
    _check_connection("sending a keystroke");
}

// Returns a pointer that _keymap owns, good until a later call replaces it.
xkb_keymap* VirtualKeyboard::_current_keymap() {
    // Takes in a layout the user switched to since the last chord.
    wl_display_roundtrip(_display.get());
    _check_connection("reading the keyboard layout");
    const std::string& seat = _seat_keyboard->keymap;
    // True for the first chord and after the seat's text changes. If the seat announces A, the
    // first chord builds from A and later ones reuse it until the seat announces B. An empty seat
    // text never replaces a keymap already in place.
    if (!_keymap || (!seat.empty() && seat != _announced)) {
        XkbKeymapPtr keymap = seat.empty() ? nullptr : keymap_from_text(_xkb.get(), seat);
        // The seat hands out the keymap of the keyboard used last, which may be a typing
        // tool's few keys rather than the user's layout: then the environment's layout.
        if (keymap && !sends_every_chord(keymap.get())) keymap.reset();
        // Reached when the seat gave no text, when its text did not parse, or when its keymap
        // cannot send the chords.
        if (!keymap) keymap = keymap_from_names(_xkb.get(), {});
        std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1),
                                                        &std::free);
        if (!text) throw std::runtime_error("the keyboard layout could not be written out");
        // Announced before the two members change: if this throws, they keep their old values and
        // the next chord tries again.
        _announce(text.get());
        _keymap = std::move(keymap);
        // Our own keymap comes back from the seat once our keys made us its keyboard: the
        // seat's text is what counts as announced, so that echo changes nothing.
        _announced = seat.empty() ? std::string(text.get()) : seat;
    }
    return _keymap.get();
}

void VirtualKeyboard::_announce(const std::string& text) {
    const UniqueFd fd(::memfd_create("quillory-keymap", MFD_CLOEXEC));
    if (fd.get() < 0) throw std::runtime_error("no memory file for the keyboard layout");
    const std::size_t size = text.size() + 1;  // the compositor reads a C string
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) throw std::runtime_error("no room for the keyboard layout");
    std::size_t written = 0;
    while (written < size) {
        // A write may take only part of the text: if 4096 of 5000 bytes go in, the next turn
        // writes the remaining 904 at offset 4096. An error or a write of nothing ends the
        // attempt.
        const ssize_t n = ::pwrite(fd.get(), text.c_str() + written, size - written, static_cast<off_t>(written));
        if (n <= 0) throw std::runtime_error("the keyboard layout could not be written");
        written += static_cast<std::size_t>(n);
    }
    // libwayland duplicates the descriptor when it queues the request, so ours may close on
    // return.
    zwp_virtual_keyboard_v1_keymap(_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(), static_cast<std::uint32_t>(size));
}

void VirtualKeyboard::_check_connection(const char* doing) {
    // A display error is final: once it is set, each later check throws as well, and this object
    // sends no more chords.
    if (const int error = wl_display_get_error(_display.get()); error != 0) {
        throw std::runtime_error(std::string("the Wayland connection failed while ") + doing + " (error " +
                                 std::to_string(error) + ")");
    }
}

}  // namespace quillory
