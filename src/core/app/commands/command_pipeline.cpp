#include "core/app/commands/command_pipeline.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/app/commands/command_rules.h"
#include "core/app/play_sound.h"
#include "core/audio/wav_encoder.h"
#include "core/stores/history_entry.h"
#include "core/util/log_line.h"
#include "core/util/text.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";
constexpr std::size_t PREVIEW_CHARS = 50;
constexpr std::size_t URL_LOG_CHARS = 60;
constexpr const char* SUCCESS_SOUND = "Purr";
constexpr const char* FAILURE_SOUND = "Basso";
constexpr const char* COPIED_MESSAGE = "Copied to clipboard. Paste where you want it.";
constexpr const char* NO_SELECTION_SPOKEN = "Please highlight text before using voice command";

void notify(const WorkerContext& context, const std::string& subtitle, const std::string& message) {
    context.notifier->notify({APP_NAME, subtitle, message});
}

std::shared_ptr<const SettingsSnapshot> now(const WorkerContext& context) { return context.settings->current(); }

std::string groq_key(const WorkerContext& context) { return now(context)->groq_key.value_or(""); }
std::string google_key(const WorkerContext& context) { return now(context)->google_key.value_or(""); }

const char* python_bool(bool value) { return value ? "True" : "False"; }

// A reply's error for the user: the body in full, or `fallback` when there is none.
std::string error_or(const ServiceResult& result, const char* fallback) {
    if (result.error && !result.error->empty()) return *result.error;
    return fallback;
}

bool transcribed(const ServiceResult& transcription) {
    const bool has_error = transcription.error && !transcription.error->empty();
    return transcription.text && !transcription.text->empty() && !has_error;
}

// Runs one job; whatever escapes (a lost connection, a reply that cannot be read, the
// encoder) ends it with its description shown whole.
template <typename Job>
void guarded(const WorkerContext& context, const char* what, Job&& job) {
    try {
        job();
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] ") + what + " failed: " + e.what());
        notify(context, "Error", e.what());
    } catch (...) {
        log_line(std::string("[Debug] ") + what + " failed: unknown error");
        notify(context, "Error", "unknown error");
    }
}

}  // namespace

CommandPipeline::CommandPipeline(CommandServices services) : _services(std::move(services)) {}

void CommandPipeline::install(std::shared_ptr<const CommandPipeline> pipeline, PipelineHooks& hooks) {
    hooks.process_command_async = [pipeline](const WorkerContext& context, AudioClip clip, PendingSelection selection) {
        pipeline->_process_command_async(context, std::move(clip), std::move(selection));
    };
    hooks.process_friendly_async = [pipeline](const WorkerContext& context, AudioClip clip) {
        pipeline->_process_friendly_async(context, std::move(clip));
    };
    hooks.run_preset_async = [pipeline](const WorkerContext& context, std::string selection, std::string preset) {
        pipeline->_run_preset_async(context, std::move(selection), std::move(preset));
    };
    hooks.run_respond_async = [pipeline](const WorkerContext& context, std::string selection) {
        pipeline->_run_respond_async(context, std::move(selection));
    };
    hooks.run_youtube_summary_async = [pipeline](const WorkerContext& context, std::string url) {
        pipeline->_run_youtube_summary_async(context, std::move(url));
    };
    hooks.read_aloud = [pipeline](const WorkerContext& context, std::string text) { pipeline->_read_aloud(context, text); };
    if (pipeline->_services.vocabulary) {
        hooks.add_selection_to_vocabulary = [pipeline](const WorkerContext& context, std::string selection) {
            pipeline->_services.vocabulary->add_selection(selection, "Please highlight text first", *context.notifier);
        };
    }
}

ServiceResult CommandPipeline::_transcribe(const WorkerContext& context, const AudioClip& clip) const {
    const auto wav = _audio_to_wav(clip);
    const auto prompt = _services.vocabulary ? _services.vocabulary->transcription_prompt() : std::nullopt;
    return _services.groq->transcribe_with_groq(wav, groq_key(context), std::nullopt, std::nullopt, prompt);
}

// ---- voice command ----

void CommandPipeline::_process_command_async(const WorkerContext& context, AudioClip clip,
                                             PendingSelection selection) const {
    guarded(context, "Voice command", [&] { _run_command(context, clip, selection); });
}

void CommandPipeline::_run_command(const WorkerContext& context, const AudioClip& clip,
                                   const PendingSelection& selection) const {
    // 1. Transcription, while the main thread captures the selection.
    const ServiceResult transcription = _transcribe(context, clip);
    if (!transcribed(transcription)) {
        notify(context, "Command Failed", "Could not understand voice command");
        return;
    }

    // 2. The action.
    const std::string command = *transcription.text;
    log_line("[Debug] Voice command: '" + command + "'");
    const std::optional<std::string> action = _detect_preset(command);

    // Actions that need no selection do not wait for it.
    if (action == "undo") return _spoken_undo(context);
    if (action == "paste") {
        // The clipboard belongs to the main thread: it reads and pastes it there, or says
        // the clipboard is empty.
        context.events->post(ControllerEvent::of(ControllerEvent::Kind::paste_clipboard));
        return;
    }
    if (action == "web_search") return _spoken_search(context, command);

    const std::string selected = selection.get();
    if (action == "copy") {
        if (selected.empty()) {
            notify(context, "Nothing to Copy", "No text selected");
        } else {
            context.events->post(ControllerEvent::clipboard(selected));
            notify(context, "Copied", "Text copied to clipboard");
        }
        return;
    }
    if (action == "youtube") return _spoken_youtube(context, command, selected);
    if (action == "respond") return _spoken_respond(context, command, selected);
    if (action == "read_aloud") {
        if (selected.empty()) return notify(context, "No Text Selected", NO_SELECTION_SPOKEN);
        if (google_key(context).empty()) {
            return notify(context, "No Google Key", "Please set your Google API key in Settings");
        }
        return _read_aloud(context, selected);
    }
    if (action == "add_to_vocabulary" && _services.vocabulary) {
        return _services.vocabulary->add_selection(selected, NO_SELECTION_SPOKEN, *context.notifier);
    }
    // A missing selection is reported before an unknown command.
    if (selected.empty()) return notify(context, "No Text Selected", NO_SELECTION_SPOKEN);
    if (!action) return notify(context, "Unknown Command", unknown_command_message(command));
    _spoken_preset(context, *action, selected);
}

void CommandPipeline::_spoken_undo(const WorkerContext& context) const {
    const std::string window = _services.app_context ? _services.app_context->get_active_app_bundle_id() : "";
    if (is_terminal_app(window)) {
        // Control+Z would suspend the program running in the terminal.
        log_line("[Debug] Undo not sent: the focused window is a terminal (" + window + ")");
        notify(context, "Undo Not Sent", "Terminals get no undo keystroke: it would suspend the running program");
        return;
    }
    context.events->post(ControllerEvent::of(ControllerEvent::Kind::undo));
    notify(context, "Undo", "Action undone");
}

void CommandPipeline::_spoken_youtube(const WorkerContext& context, const std::string& command,
                                      const std::string& selection) const {
    if (selection.empty()) return notify(context, "No URL Selected", "Please highlight a YouTube URL first");
    const std::string instruction = youtube_instruction(command);
    log_line("[Debug] YouTube command: url=" + text::cut(selection, URL_LOG_CHARS) + ", instruction=" + instruction);
    const ServiceResult reply =
        _services.groq->youtube_command_with_groq(text::trim(selection), instruction, groq_key(context));
    _copy_reply(context, reply, {"YouTube Error", "Failed", "YouTube Ready", "Result copied to clipboard.", true});
}

void CommandPipeline::_spoken_respond(const WorkerContext& context, const std::string& command,
                                      const std::string& selection) const {
    if (selection.empty()) return notify(context, "No Text Selected", NO_SELECTION_SPOKEN);
    const ServiceResult reply =
        _services.groq->respond_with_groq(selection, reply_context(command), _style_rules(), groq_key(context));
    _copy_reply(context, reply, {"Error", "Failed", "Response Ready", COPIED_MESSAGE, true});
}

void CommandPipeline::_spoken_search(const WorkerContext& context, const std::string& command) const {
    const std::string query = search_query(command);
    if (query.empty()) return notify(context, "No Query", "Say what you want to search for");
    const std::string key = google_key(context);
    if (key.empty()) return notify(context, "No Google Key", "Please set your Google API key in Settings");
    log_line("[Debug] Web search query: '" + query + "'");
    const ServiceResult reply = _services.groq->web_search_with_google(query, key);
    _copy_reply(context, reply, {"Search Error", "Failed", "Search Result", "", true});
}

void CommandPipeline::_spoken_preset(const WorkerContext& context, const std::string& preset,
                                     const std::string& selection) const {
    log_line("[Debug] Detected preset: " + preset);
    const ServiceResult reply = _services.groq->ai_preset_with_groq(selection, preset, groq_key(context));
    if (!reply.result) return notify(context, "Error", error_or(reply, "Command failed"));
    _maybe_speak(context, *reply.result);
    if (preset == "summarize") {
        // A summary is new text, not an edit of the selection.
        context.events->post(ControllerEvent::clipboard(*reply.result).for_history(history_mode::COMMAND));
        notify(context, "Ready", COPIED_MESSAGE);
        return;
    }
    context.events->post(ControllerEvent::paste(*reply.result, false).for_history(history_mode::COMMAND));
    notify(context, "Command Complete", text::preview(*reply.result, PREVIEW_CHARS));
}

// ---- friendly mode ----

void CommandPipeline::_process_friendly_async(const WorkerContext& context, AudioClip clip) const {
    guarded(context, "Friendly mode", [&] { _run_friendly(context, clip); });
}

void CommandPipeline::_run_friendly(const WorkerContext& context, const AudioClip& clip) const {
    const ServiceResult transcription = _transcribe(context, clip);
    if (!transcribed(transcription)) {
        notify(context, "Transcription Failed", "Could not transcribe audio");
        return;
    }

    // From here on the dictation is never lost: a cleanup or rewrite that fails in any way
    // (an error reply, a time-out, an unreadable reply) leaves the text as it was.
    std::string text = *transcription.text;
    try {
        const ServiceResult cleaned = _services.groq->cleanup_with_groq(text, groq_key(context), "general");
        if (cleaned.text && cleaned.error) {
            log_line("[Cleanup] " + *cleaned.error + ": keeping the transcript as transcribed, fillers removed");
        }
        if (cleaned.text) text = *cleaned.text;
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Friendly mode: cleanup failed, keeping the transcript: ") + e.what());
    }
    if (_services.vocabulary) text = _services.vocabulary->fix(text);

    std::optional<std::string> rewritten;
    try {
        const ServiceResult reply =
            _services.groq->ai_action_with_groq(text, std::string(FRIENDLY_INSTRUCTION), groq_key(context));
        // An empty rewrite would paste nothing in place of what the user said.
        if (reply.result && !reply.result->empty()) rewritten = reply.result;
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Friendly mode: rewrite failed, pasting the cleaned text: ") + e.what());
    }

    if (!rewritten) {
        context.events->post(ControllerEvent::paste(text, false).for_history(history_mode::FRIENDLY));
        return;
    }
    context.events->post(ControllerEvent::paste(*rewritten, false).for_history(history_mode::FRIENDLY));
    notify(context, "Friendly Mode", text::preview(*rewritten, PREVIEW_CHARS));
}

// ---- the menu's jobs ----

void CommandPipeline::_run_preset_async(const WorkerContext& context, std::string selected_text,
                                        std::string preset) const {
    guarded(context, "AI command", [&] {
        const ServiceResult reply = _services.groq->ai_preset_with_groq(selected_text, preset, groq_key(context));
        if (!reply.result) return notify(context, "Error", error_or(reply, "Command failed"));
        _maybe_speak(context, *reply.result);
        if (preset == "respond") {
            context.events->post(ControllerEvent::clipboard(*reply.result).for_history(history_mode::COMMAND));
            return notify(context, "Response Ready", COPIED_MESSAGE);
        }
        context.events->post(ControllerEvent::paste(*reply.result, false).for_history(history_mode::COMMAND));
        notify(context, "Applied: " + preset_title(preset), text::preview(*reply.result, PREVIEW_CHARS));
    });
}

void CommandPipeline::_run_respond_async(const WorkerContext& context, std::string selected_text) const {
    guarded(context, "AI response", [&] {
        const ServiceResult reply =
            _services.groq->respond_with_groq(selected_text, "", _style_rules(), groq_key(context));
        _copy_reply(context, reply, {"Error", "Command failed", "Response Ready", COPIED_MESSAGE, false});
    });
}

void CommandPipeline::_run_youtube_summary_async(const WorkerContext& context, std::string url) const {
    guarded(context, "YouTube summary", [&] {
        const ServiceResult reply = _services.groq->youtube_command_with_groq(
            url, std::string(DEFAULT_VIDEO_INSTRUCTION), groq_key(context));
        _copy_reply(context, reply, {"YouTube Error", "Failed", "YouTube Ready", "Summary copied to clipboard.", true});
    });
}

void CommandPipeline::_copy_reply(const WorkerContext& context, const ServiceResult& reply,
                                  const CopiedReplyTexts& texts) const {
    if (!reply.result) {
        if (texts.cues) _play(FAILURE_SOUND);
        return notify(context, texts.failure_title, error_or(reply, texts.fallback_error));
    }
    context.events->post(ControllerEvent::clipboard(*reply.result).for_history(history_mode::COMMAND));
    _maybe_speak(context, *reply.result);
    if (texts.cues) _play(SUCCESS_SOUND);
    notify(context, texts.ready_title,
           texts.ready_message.empty() ? text::cut(*reply.result, PREVIEW_CHARS) : texts.ready_message);
}

// ---- speech ----

void CommandPipeline::_read_aloud(const WorkerContext& context, const std::string& text) const {
    if (_services.tts) {
        _services.tts->speak_text(text, google_key(context), [notifier = context.notifier] {
            notifier->notify({APP_NAME, "Read Aloud Failed", "The text could not be read aloud"});
        });
    } else {
        log_line("[TTS] Speech is not available in this build");
    }
    notify(context, "Read Aloud", "Speaking selected text...");
}

void CommandPipeline::_maybe_speak(const WorkerContext& context, const std::string& text) const {
    const bool enabled = _services.preferences && _services.preferences->get_tts_enabled();
    const std::string key = google_key(context);
    log_line(std::string("[TTS] _maybe_speak called: tts_enabled=") + python_bool(enabled) +
             ", has_key=" + python_bool(!key.empty()));
    if (enabled && !key.empty() && _services.tts) _services.tts->speak_text(text, key);
}

void CommandPipeline::_play(const std::string& sound) const {
    if (_services.system) play_sound(*_services.system, sound);
}

std::string CommandPipeline::_style_rules() const {
    return _services.preferences ? _services.preferences->get_style_rules() : std::string();
}

}  // namespace quillory
