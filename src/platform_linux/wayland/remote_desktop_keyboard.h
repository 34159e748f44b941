#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/insertion/evdev_chord.h"
#include "core/platform/keyboard.h"
#include "platform_linux/wayland/keyboard_layout.h"
#include "platform_linux/wayland/remote_desktop_session.h"

namespace quillory {

// What a chord sent nowhere tells the user: the text waits on the clipboard.
inline constexpr const char* COPIED_PRESS_CTRL_V = "Copied \u2014 press Ctrl+V";

// The copy, paste and undo chords through the desktop's RemoteDesktop portal (GNOME, KDE),
// as key codes: each key goes down on the desktop as if typed on the user's keyboard and is
// read through the user's own layout, so the letter's key is looked up in that layout
// (German: undo is the key marked Y on a US keyboard). A keysym would be placed by the
// desktop in the layout in use alone, where a layout without Latin letters (Russian, Greek)
// has no key for it and GNOME then sends nothing; the key code of the letter in the
// keymap's Latin group is what toolkits read as the shortcut there.
//
// Terminals get Control+Shift+C/V and no undo. Whether the user still holds a modifier
// cannot be known here: the desktop shows no client the keyboard outside its own windows.
// Main thread only.
class RemoteDesktopKeyboard final : public Keyboard {
public:
    struct Sources {
        // The focused window's application id, "" when unknown.
        std::function<std::string()> focused_app;
        // The desktop's keyboard layouts and the one in use.
        std::function<LayoutNames()> layout;
    };

    RemoteDesktopKeyboard(std::shared_ptr<RemoteDesktopSession> session, Sources sources);

    void post_copy() override;
    void post_paste() override;
    void post_undo() override;

private:
    void _post(Chord chord);
    const XkbKeymap& _keymap_for(const LayoutNames& names);

    std::shared_ptr<RemoteDesktopSession> _session;
    Sources _sources;
    std::optional<LayoutNames> _keymap_names;
    std::unique_ptr<XkbKeymap> _keymap;
    bool _told_declined = false;
};

// The words a paste that did not happen tells the user, by the session's state; the first
// time after the user declined, what that means and how to allow it later.
std::string unsent_chord_message(RemoteDesktopSession::State state, bool first_time);

}  // namespace quillory
