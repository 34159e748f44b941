#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app/app_dependencies.h"
#include "core/app/commands/pending_selection.h"
#include "core/audio/recorder.h"
#include "core/insertion/app_context.h"
#include "core/platform/system_services.h"
#include "core/services/groq_direct.h"
#include "core/services/service_result.h"
#include "core/services/text_to_speech.h"
#include "core/stores/preferences_store.h"
#include "core/vocabulary/vocabulary.h"

namespace quillory {

// The shared, immutable services the command jobs use. Absent ones are skipped: no sound
// without `system`, no speech without `tts`, no style rules and no speak-back without
// `preferences`, no terminal check without `app_context`, no transcription hint, spellings
// or spoken adding of terms without `vocabulary`.
struct CommandServices {
    std::shared_ptr<const GroqDirect> groq;
    std::shared_ptr<const TextToSpeech> tts;
    std::shared_ptr<const PreferencesStore> preferences;
    std::shared_ptr<SystemServices> system;
    std::shared_ptr<const AppContext> app_context;
    std::shared_ptr<const Vocabulary> vocabulary;
};

// Everything after a voice-command or friendly recording, and the AI Commands menu's jobs.
// Each job runs on a worker thread of its own and reaches the app only through the
// worker context: events for the main thread, notifications, the published settings.
// Jobs never throw: whatever escapes a step ends in an "Error" notification.
class CommandPipeline {
public:
    explicit CommandPipeline(CommandServices services);

    // Transcribes the command, picks its action and carries it out.
    void _process_command_async(const WorkerContext& context, AudioClip clip, PendingSelection selection) const;
    // Transcribes, cleans up and rewrites the dictation in a friendlier tone; whatever
    // fails after the transcription, the dictation is still pasted.
    void _process_friendly_async(const WorkerContext& context, AudioClip clip) const;

    void _run_preset_async(const WorkerContext& context, std::string selected_text, std::string preset) const;
    void _run_respond_async(const WorkerContext& context, std::string selected_text) const;
    void _run_youtube_summary_async(const WorkerContext& context, std::string url) const;

    // Reads `text` aloud with the Google key (whatever the speak-back setting) and says so;
    // returns at once. A failed synthesis or playback is reported.
    void _read_aloud(const WorkerContext& context, const std::string& text) const;
    // Speak-back: reads `text` aloud when the setting is on and a Google key is set; returns
    // at once. Failures are only logged.
    void _maybe_speak(const WorkerContext& context, const std::string& text) const;

    // Installs every command and menu job of `pipeline` into `hooks`.
    static void install(std::shared_ptr<const CommandPipeline> pipeline, PipelineHooks& hooks);

private:
    void _run_command(const WorkerContext& context, const AudioClip& clip, const PendingSelection& selection) const;
    void _run_friendly(const WorkerContext& context, const AudioClip& clip) const;
    void _spoken_undo(const WorkerContext& context) const;
    void _spoken_youtube(const WorkerContext& context, const std::string& command, const std::string& selection) const;
    void _spoken_respond(const WorkerContext& context, const std::string& command, const std::string& selection) const;
    void _spoken_search(const WorkerContext& context, const std::string& command) const;
    void _spoken_preset(const WorkerContext& context, const std::string& preset, const std::string& selection) const;
    // What a reply that goes to the clipboard tells the user.
    struct CopiedReplyTexts {
        const char* failure_title;
        const char* fallback_error;
        const char* ready_title;
        std::string ready_message;  // empty: the start of the reply itself
        bool cues;                  // the success and failure sounds
    };
    // A failed reply shows its error; a good one goes to the clipboard, is read aloud when
    // speak-back is on, and is announced.
    void _copy_reply(const WorkerContext& context, const ServiceResult& reply, const CopiedReplyTexts& texts) const;
    void _play(const std::string& sound) const;
    ServiceResult _transcribe(const WorkerContext& context, const AudioClip& clip) const;
    std::string _style_rules() const;

    CommandServices _services;
};

}  // namespace quillory
