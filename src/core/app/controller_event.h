#pragma once

#include <string>

namespace quillory {

// One item of the controller's event queue. Other threads never touch the controller's
// state: they post one of these and the main thread acts on it in `_process_events`.
struct ControllerEvent {
    enum class Kind {
        start_recording,
        stop_recording,
        start_command_recording,
        stop_command_recording,
        start_friendly_recording,
        stop_friendly_recording,
        rebuild_snippets,
        paste_text,
        set_clipboard,
        undo,
        paste_clipboard,
        update_available,
        update_started,
        update_failed,
        // The installer has the package: the application ends on the main thread.
        quit_for_update,
    };

    Kind kind = Kind::rebuild_snippets;
    std::string text;                // paste_text, set_clipboard
    bool add_leading_space = false;  // paste_text
    std::string version;             // update_available
    std::string url;                 // update_available
    std::string message;             // update_failed

    static ControllerEvent of(Kind kind) { return ControllerEvent{kind, {}, false, {}, {}, {}}; }
    static ControllerEvent paste(std::string text, bool add_leading_space) {
        return ControllerEvent{Kind::paste_text, std::move(text), add_leading_space, {}, {}, {}};
    }
    static ControllerEvent clipboard(std::string text) {
        return ControllerEvent{Kind::set_clipboard, std::move(text), false, {}, {}, {}};
    }
    static ControllerEvent update_available_event(std::string version, std::string url) {
        return ControllerEvent{Kind::update_available, {}, false, std::move(version), std::move(url), {}};
    }
    static ControllerEvent update_failed_event(std::string message) {
        return ControllerEvent{Kind::update_failed, {}, false, {}, {}, std::move(message)};
    }
};

// The event kind's name as it appears in log lines ("start_recording", ...).
const char* to_string(ControllerEvent::Kind kind);

}  // namespace quillory
