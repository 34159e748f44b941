#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app/app_dependencies.h"
#include "core/app/dictation_parts.h"
#include "core/app/shared_settings.h"
#include "core/app/upload_format.h"
#include "core/audio/recorder.h"
#include "core/insertion/app_context.h"
#include "core/recovery/clip_keeper.h"
#include "core/recovery/transcription_failure.h"
#include "core/recovery/undelivered_clips.h"
#include "core/services/groq_direct.h"
#include "core/stores/preferences_store.h"
#include "core/vocabulary/vocabulary.h"

namespace quillory {

// The content of the first stored snippet whose trigger occurs in `text`, read from the
// settings as they are now; nullopt when none matches. A match with empty content is
// returned as such: it ends the search.
std::optional<std::string> _check_snippet_trigger(const SharedSettings& settings, std::string_view text);

// Turns one finished dictation clip into text at the user's cursor: encode (FLAC, see
// UploadFormat), transcribe (with the vocabulary's hint), clean up, the vocabulary's
// spellings, snippet check, filter, translate, watermark, then a paste event for the main
// thread and one notification. Runs on a worker thread; any number of runs may overlap,
// since the pipeline holds only shared, immutable services.
//
// Every setting is read from the controller's published settings at the step that uses it,
// so a menu change made before a step applies to a running job. The watermark preference
// is read from the preferences file at the moment it is needed.
//
// A recording whose text could not be fetched for a reason that may pass (the service out of
// reach, busy or garbled) is kept by `keeper` for a retry, and the failure notification says
// so; a refused or missing key says what to fix. Text reaches the controller as a
// `deliver_dictation` event, which pastes it and remembers it as the last transcript.
class DictationPipeline {
public:
    // `keeper` may be null: then nothing is kept. `vocabulary` may be null: then requests
    // carry no hint and transcripts are not fixed.
    DictationPipeline(std::shared_ptr<const GroqDirect> groq, std::shared_ptr<const AppContext> app_context,
                      std::shared_ptr<const PreferencesStore> preferences, std::string website_url,
                      std::shared_ptr<const ClipKeeper> keeper = nullptr,
                      std::shared_ptr<const Vocabulary> vocabulary = nullptr);

    // One run. Never throws: every way it ends is a notification.
    void _transcribe_async(const WorkerContext& context, AudioClip clip) const;

    // A long dictation sent in parts while it is recorded, from the press on: each part the
    // recorder cuts is transcribed at once, with the previous part's text in its prompt;
    // once the controller ends the dictation, only the rest of the clip is sent, and the
    // joined texts go on through the steps after the transcription exactly as one clip's
    // text would. When a part fails, the whole clip is sent at the release as by
    // `_transcribe_async`. What is kept for a retry is always the whole clip.
    void _transcribe_in_parts(const WorkerContext& context, DictationInParts& dictation) const;

    // Sends a kept recording again, byte for byte (FLAC or WAV, as it was kept). Its text is
    // delivered like a fresh one's,
    // and the recording is deleted once the text is pasted (or when the service hears no
    // speech in it); a failure leaves it kept. Always ends with a `retry_finished` event.
    void _retry_async(const WorkerContext& context, const std::filesystem::path& kept_clip) const;

    // The controller's hooks, holding the pipeline for as long as any worker needs it.
    static std::function<void(const WorkerContext&, AudioClip)> hook(std::shared_ptr<const DictationPipeline> pipeline);
    static std::function<void(const WorkerContext&, std::shared_ptr<DictationInParts>)> parts_hook(
        std::shared_ptr<const DictationPipeline> pipeline);
    static std::function<void(const WorkerContext&, std::filesystem::path)> retry_hook(
        std::shared_ptr<const DictationPipeline> pipeline);
    // The controller has pasted the text of the recording `id` (0: a retried one).
    static std::function<void(UndeliveredClips::Id id)> delivered_hook(std::shared_ptr<const DictationPipeline> pipeline);
    // At quit: keeps every recording whose text has not been pasted; returns how many.
    static std::function<std::size_t()> keep_undelivered_hook(std::shared_ptr<const DictationPipeline> pipeline);

private:
    enum class Outcome { delivered, no_speech, failed };
    // Where a run's recording lives: a kept file (a retry), or among the undelivered ones.
    struct ClipOrigin {
        std::filesystem::path kept_clip;
        UndeliveredClips::Id undelivered = 0;
    };

    std::size_t _keep_undelivered() const;

    // Runs the steps from the transcription on (from the step after it when `transcript` is
    // given); catches everything.
    // `audio` is what goes to the service, and what is kept when a retry may help; it ends
    // as the form that was sent last.
    Outcome _attempt(const WorkerContext& context, std::vector<std::uint8_t>& audio, const ClipOrigin& origin,
                     const std::optional<std::string>& transcript = std::nullopt) const;
    Outcome _run(const WorkerContext& context, std::vector<std::uint8_t>& audio, const ClipOrigin& origin,
                 const std::optional<std::string>& transcript) const;
    // The transcription `prompt`: the vocabulary's hint, then the end of `previous_text`.
    std::optional<std::string> _prompt(std::string_view previous_text) const;
    // Sends one part of a dictation; its text, or nullopt when it came back without one.
    // Never throws.
    std::optional<std::string> _transcribe_part(const WorkerContext& context, std::span<const float> samples,
                                                const std::string& previous_text, std::size_t number) const;
    // The notification for a failed run, keeping a fresh recording when that may help.
    Outcome _report_failure(const WorkerContext& context, FailureKind kind, const std::string& message,
                            const std::vector<std::uint8_t>& audio, const ClipOrigin& origin) const;

    std::shared_ptr<const GroqDirect> _groq;
    std::shared_ptr<const AppContext> _app_context;
    std::shared_ptr<const PreferencesStore> _preferences;
    std::string _website_url;
    std::shared_ptr<const ClipKeeper> _keeper;
    std::shared_ptr<UndeliveredClips> _undelivered = std::make_shared<UndeliveredClips>();
    // FLAC until the service refuses it, then WAV for the rest of the session.
    std::shared_ptr<const UploadFormat> _upload_format;
    std::shared_ptr<const Vocabulary> _vocabulary;
};

}  // namespace quillory
