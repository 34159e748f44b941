/*
 * Turns a copy, paste or undo into key strokes and hands them to the remote-desktop session. Each
 * chord passes through _post(), which first checks the session's state, then asks the sources for
 * the focused application and the layout, looks the keys up in a cached keymap and sends the
 * sequence. When the session is not started, nothing is sent and ChordNotSent carries both a
 * reason and the words for the user.
 */
#include "platform_linux/wayland/remote_desktop_keyboard.h"

#include <utility>

#include "core/insertion/app_context.h"

namespace quillory {

std::string unsent_chord_message(RemoteDesktopSession::State state, bool first_time) {
    if (state == RemoteDesktopSession::State::declined && first_time) {
        return std::string(COPIED_PRESS_CTRL_V) +
               ". Quillory may not type here: the desktop's remote-control request was declined, so each text "
               "waits on the clipboard for you to paste. To let Quillory paste for you, quit it, start it again "
               "and allow remote control when the desktop asks.";
    }
    return COPIED_PRESS_CTRL_V;
}

RemoteDesktopKeyboard::RemoteDesktopKeyboard(std::shared_ptr<RemoteDesktopSession> session, Sources sources)
    : _session(std::move(session)), _sources(std::move(sources)) {}

void RemoteDesktopKeyboard::post_copy() { _post(Chord::copy); }
void RemoteDesktopKeyboard::post_paste() { _post(Chord::paste); }
void RemoteDesktopKeyboard::post_undo() { _post(Chord::undo); }

// Rebuilds the keymap only when the layout names differ from those it was built for. The returned
// reference holds until a call with other names replaces the keymap.
const XkbKeymap& RemoteDesktopKeyboard::_keymap_for(const LayoutNames& names) {
    if (!_keymap || _keymap_names != names) {
        _keymap.reset();
        _keymap = std::make_unique<XkbKeymap>(names);
        _keymap_names = names;
    }
    return *_keymap;
}

void RemoteDesktopKeyboard::_post(Chord chord) {
    const RemoteDesktopSession::State state = _session->state();
    if (state != RemoteDesktopSession::State::started) {
        // Read before the flag is set on the next line: the first chord after a refusal gets the
        // long explanation, the second and later ones the short text.
        const bool first = state == RemoteDesktopSession::State::declined && !_told_declined;
        if (state == RemoteDesktopSession::State::declined) _told_declined = true;
        const std::string reason = state == RemoteDesktopSession::State::opening
                                       ? "the desktop has not allowed remote control yet"
                                   : state == RemoteDesktopSession::State::declined
                                       ? "the desktop's remote-control request was declined"
                                       : "the desktop's remote-control session is not running";
        throw ChordNotSent(reason, unsent_chord_message(state, first));
    }
    // A source left unset counts as an unknown application or as default layout names.
    const std::string app = _sources.focused_app ? _sources.focused_app() : std::string();
    const LayoutNames names = _sources.layout ? _sources.layout() : LayoutNames{};
    const XkbKeymap& keymap = _keymap_for(names);
    _session->send(chord_key_sequence(chord, chord_keys(keymap, names.current, chord), is_terminal_app(app), app));
}

}  // namespace quillory
