#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/platform/keyboard.h"
#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/wayland/xkb_chord.h"

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace quillory {

// The global a compositor announces when it offers the protocol.
inline constexpr const char* VIRTUAL_KEYBOARD_MANAGER = "zwp_virtual_keyboard_manager_v1";

// The copy, paste and undo chords on a Wayland compositor that offers the virtual-keyboard
// protocol (Sway and the other wlroots compositors): Control+C, Control+V and Control+Z into
// the focused window; a terminal gets Control+Shift+C and Control+Shift+V and never undo.
//
// The keys come from the user's own layout: the keymap the seat hands to every client, or,
// before any keyboard has typed (a seat without one), the layout the XKB_DEFAULT_*
// variables name. That keymap is also the one this keyboard announces, so the focused
// application reads the keys exactly as the chord means them, whatever the layout.
//
// Modifiers the user still holds: an unfocused client cannot see them on Wayland (the seat
// tells only the focused client), so there is nothing to wait for. None is needed either:
// each keyboard of a seat carries its own modifier state, and the chord states its
// modifiers explicitly (exactly Control, or Control+Shift), so a Shift the user holds does
// not turn Control+V into Control+Shift+V.
//
// Owns its connection; runs on the caller's thread and serialises chords. Throws
// std::runtime_error, having sent nothing, when a chord cannot or must not be sent.
class VirtualKeyboard final : public Keyboard {
public:
    // The focused window's app id, for the terminal chords; "" when unknown.
    using FocusedApp = std::function<std::string()>;

    // Throws std::runtime_error when no compositor answers or it lacks the protocol.
    explicit VirtualKeyboard(FocusedApp focused_app);
    ~VirtualKeyboard() override;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    void post_copy() override;
    void post_paste() override;
    void post_undo() override;

    // The seat's keyboard, for the keymap it announces.
    struct SeatKeyboard;

private:
    enum class Chord { copy, paste, undo };
    void _post_chord(Chord chord);
    // The keymap in force for the next chord, announced to the compositor when it changed.
    xkb_keymap* _current_keymap();
    void _announce(const std::string& text);
    void _check_connection(const char* doing);

    FocusedApp _focused_app;
    std::mutex _mutex;
    WlDisplayPtr _display;
    std::unique_ptr<WaylandGlobals> _globals;
    WlSeatPtr _seat;
    std::unique_ptr<SeatKeyboard> _seat_keyboard;
    zwp_virtual_keyboard_manager_v1* _manager = nullptr;
    zwp_virtual_keyboard_v1* _keyboard = nullptr;
    XkbContextPtr _xkb;
    XkbKeymapPtr _keymap;
    std::string _announced;
};

}  // namespace quillory
