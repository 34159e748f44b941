#include "core/app/controller_event.h"

namespace quillory {

const char* to_string(ControllerEvent::Kind kind) {
    using Kind = ControllerEvent::Kind;
    switch (kind) {
        case Kind::start_recording: return "start_recording";
        case Kind::stop_recording: return "stop_recording";
        case Kind::start_command_recording: return "start_command_recording";
        case Kind::stop_command_recording: return "stop_command_recording";
        case Kind::start_friendly_recording: return "start_friendly_recording";
        case Kind::stop_friendly_recording: return "stop_friendly_recording";
        case Kind::rebuild_snippets: return "rebuild_snippets";
        case Kind::paste_text: return "paste_text";
        case Kind::set_clipboard: return "set_clipboard";
        case Kind::undo: return "undo";
        case Kind::paste_clipboard: return "paste_clipboard";
        case Kind::update_available: return "update_available";
        case Kind::update_started: return "update_started";
        case Kind::update_failed: return "update_failed";
        case Kind::quit_for_update: return "quit_for_update";
        case Kind::deliver_dictation: return "deliver_dictation";
        case Kind::clip_kept: return "clip_kept";
        case Kind::retry_finished: return "retry_finished";
    }
    return "unknown";
}

}  // namespace quillory
