#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
        deliver_dictation,  // a dictation's final text: paste it and remember it
        clip_kept,          // a worker kept a recording for a retry
        retry_finished,     // the retry of a kept recording has ended
    };

    Kind kind = Kind::rebuild_snippets;
    std::string text;                // paste_text, set_clipboard
    bool add_leading_space = false;  // paste_text
    std::string version;             // update_available
    std::string url;                 // update_available
    std::string message;             // update_failed
    std::string kept_clip;           // deliver_dictation, retry_finished: the kept recording, if any
    // deliver_dictation, paste_text, set_clipboard: the kind of result the history keeps it
    // as (history_mode::...); empty for what is not the user's result (a snippet, a copy).
    std::string history_mode;

    // Marks a delivered result for the history.
    ControllerEvent& for_history(std::string mode) {
        history_mode = std::move(mode);
        return *this;
    }
    std::uint64_t undelivered_clip = 0;  // deliver_dictation: the fresh recording waiting for it

    static ControllerEvent of(Kind kind) {
        ControllerEvent event;
        event.kind = kind;
        return event;
    }
    static ControllerEvent paste(std::string text, bool add_leading_space) {
        ControllerEvent event = of(Kind::paste_text);
        event.text = std::move(text);
        event.add_leading_space = add_leading_space;
        return event;
    }
    static ControllerEvent clipboard(std::string text) {
        ControllerEvent event = of(Kind::set_clipboard);
        event.text = std::move(text);
        return event;
    }
    static ControllerEvent update_available_event(std::string version, std::string url) {
        ControllerEvent event = of(Kind::update_available);
        event.version = std::move(version);
        event.url = std::move(url);
        return event;
    }
    static ControllerEvent update_failed_event(std::string message) {
        ControllerEvent event = of(Kind::update_failed);
        event.message = std::move(message);
        return event;
    }
    // Pasted like `paste`, then kept as the last transcript; `kept_clip` (empty when the
    // text came from a fresh recording) is deleted once the paste is done, and a fresh
    // recording's `undelivered_clip` is let go.
    static ControllerEvent deliver(std::string text, bool add_leading_space, std::string kept_clip,
                                   std::uint64_t undelivered_clip = 0) {
        ControllerEvent event = paste(std::move(text), add_leading_space);
        event.kind = Kind::deliver_dictation;
        event.kept_clip = std::move(kept_clip);
        event.undelivered_clip = undelivered_clip;
        return event;
    }
    static ControllerEvent retry_finished_event(std::string kept_clip) {
        ControllerEvent event = of(Kind::retry_finished);
        event.kept_clip = std::move(kept_clip);
        return event;
    }
};

// The event kind's name as it appears in log lines ("start_recording", ...).
const char* to_string(ControllerEvent::Kind kind);

}  // namespace quillory
