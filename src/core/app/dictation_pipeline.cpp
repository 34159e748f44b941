#include "core/app/dictation_pipeline.h"

#include <exception>
#include <future>
#include <tuple>
#include <utility>

#include "core/app/dictation_rules.h"
#include "core/services/transcription_prompt.h"
#include "core/stores/history_entry.h"
#include "core/util/log_line.h"
#include "core/util/text.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";
constexpr std::size_t PREVIEW_CHARS = 50;
constexpr std::size_t ERROR_CHARS = 100;

void notify(const WorkerContext& context, const std::string& subtitle, const std::string& message) {
    context.notifier->notify({APP_NAME, subtitle, message});
}

// The settings as published right now; each step takes its own look.
std::shared_ptr<const SettingsSnapshot> now(const WorkerContext& context) { return context.settings->current(); }

std::string key_of(const SettingsSnapshot& settings) { return settings.groq_key.value_or(""); }

// A translation target counts only when it names a language.
std::optional<std::string> target_of(const SettingsSnapshot& settings) {
    if (settings.target_language && !settings.target_language->empty()) return settings.target_language;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> _check_snippet_trigger(const SharedSettings& settings, std::string_view text) {
    return dictation::find_snippet_content(text, settings.current()->snippets);
}

DictationPipeline::DictationPipeline(std::shared_ptr<const GroqDirect> groq, std::shared_ptr<const AppContext> app_context,
                                     std::shared_ptr<const PreferencesStore> preferences, std::string website_url,
                                     std::shared_ptr<const ClipKeeper> keeper,
                                     std::shared_ptr<const Vocabulary> vocabulary)
    : _groq(std::move(groq)),
      _app_context(std::move(app_context)),
      _preferences(std::move(preferences)),
      _website_url(std::move(website_url)),
      _keeper(std::move(keeper)),
      _upload_format(std::make_shared<UploadFormat>()),
      _vocabulary(std::move(vocabulary)) {}

std::function<void(const WorkerContext&, AudioClip)> DictationPipeline::hook(std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)](const WorkerContext& context, AudioClip clip) {
        pipeline->_transcribe_async(context, std::move(clip));
    };
}

std::function<void(const WorkerContext&, std::shared_ptr<DictationInParts>)> DictationPipeline::parts_hook(
    std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)](const WorkerContext& context, std::shared_ptr<DictationInParts> dictation) {
        pipeline->_transcribe_in_parts(context, *dictation);
    };
}

std::function<void(UndeliveredClips::Id)> DictationPipeline::delivered_hook(std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)](UndeliveredClips::Id id) {
        if (id != 0) pipeline->_undelivered->remove(id);
    };
}

std::function<std::size_t()> DictationPipeline::keep_undelivered_hook(std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)] { return pipeline->_keep_undelivered(); };
}

std::size_t DictationPipeline::_keep_undelivered() const {
    std::size_t kept = 0;
    for (const auto& audio : _undelivered->take_all()) {
        if (!_keeper) {
            log_line("[Recovery] A dictation still on its way at quit is lost: nowhere to keep it");
            continue;
        }
        try {
            const auto file = _keeper->keep(audio);
            log_line("[Recovery] A dictation still on its way at quit is kept for a retry: " + file.string());
            ++kept;
        } catch (const std::exception& e) {
            log_line(std::string("[Recovery] Could not keep a dictation still on its way at quit: ") + e.what());
        }
    }
    return kept;
}

std::function<void(const WorkerContext&, std::filesystem::path)> DictationPipeline::retry_hook(
    std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)](const WorkerContext& context, std::filesystem::path kept_clip) {
        pipeline->_retry_async(context, kept_clip);
    };
}

void DictationPipeline::_transcribe_async(const WorkerContext& context, AudioClip clip) const {
    // 1. Encode. Without the file there is nothing to send, nor to keep.
    std::vector<std::uint8_t> audio;
    try {
        audio = _upload_format->encode(clip);
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Dictation failed: ") + e.what());
        notify(context, "Error", e.what());
        return;
    }
    clip = AudioClip{};  // the file is all that is needed from here on
    // Until its text is pasted, the recording waits among the undelivered ones: should the
    // app quit before, it is kept for a retry. Delivered text is let go by the controller.
    const ClipOrigin origin{{}, _undelivered->add(audio)};
    if (_attempt(context, audio, origin) != Outcome::delivered) _undelivered->remove(origin.undelivered);
}

void DictationPipeline::_transcribe_in_parts(const WorkerContext& context, DictationInParts& dictation) const {
    PartedTranscript parts;
    for (;;) {
        const auto state = dictation.wait(PART_POLL_INTERVAL);
        if (state == DictationInParts::State::abandoned) return;  // nothing to send
        // A part cut just before the release goes with the rest.
        if (state == DictationInParts::State::finished) break;
        if (parts.failed()) continue;  // the whole clip goes at the release
        auto part = dictation.take_part(parts.sent_until());
        if (!part) continue;
        const std::size_t end = parts.sent_until() + part->size();
        if (auto text = _transcribe_part(context, *part, parts.previous_text(), parts.count() + 1)) {
            parts.add(end, std::move(*text));
        } else {
            parts.fail();
            log_line("[Debug] A part of the dictation failed; the whole recording goes at the release");
        }
    }

    const AudioClip clip = dictation.take_clip();
    // The whole clip is what is kept should its text not arrive. It is encoded and counted
    // among the undelivered recordings (kept if the app quits) while the rest is on its way.
    auto whole = std::async(std::launch::async | std::launch::deferred, [this, &clip] {
        std::vector<std::uint8_t> audio = _upload_format->encode(clip);
        const UndeliveredClips::Id id = _undelivered->add(audio);
        return std::pair(std::move(audio), id);
    });
    std::optional<std::string> transcript;
    if (parts.at_release() == PartedTranscript::AtRelease::rest && parts.sent_until() <= clip.size()) {
        const auto rest = std::span<const float>(clip).subspan(parts.sent_until());
        std::optional<std::string> text = std::string();
        if (!rest.empty()) text = _transcribe_part(context, rest, parts.previous_text(), parts.count() + 1);
        if (text) {
            parts.add(clip.size(), std::move(*text));
            transcript = parts.joined();
        } else {
            log_line("[Debug] The last part of the dictation failed; the whole recording is sent");
        }
    }
    std::vector<std::uint8_t> audio;
    ClipOrigin origin;
    try {
        std::tie(audio, origin.undelivered) = whole.get();
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Dictation failed: ") + e.what());
        notify(context, "Error", e.what());
        return;
    }
    if (_attempt(context, audio, origin, transcript) != Outcome::delivered) _undelivered->remove(origin.undelivered);
}

std::optional<std::string> DictationPipeline::_prompt(std::string_view previous_text) const {
    if (_vocabulary) return _vocabulary->transcription_prompt(previous_text);
    return transcription_prompt({}, previous_text);
}

std::optional<std::string> DictationPipeline::_transcribe_part(const WorkerContext& context, std::span<const float> samples,
                                                               const std::string& previous_text,
                                                               std::size_t number) const {
    const std::string key = key_of(*now(context));
    if (key.empty()) return std::nullopt;  // the release says what to fix
    try {
        std::vector<std::uint8_t> audio = _upload_format->encode(samples);
        const ServiceResult reply = _upload_format->transcribe(*_groq, audio, key, _prompt(previous_text));
        if (!reply.text || (reply.error && !reply.error->empty())) {
            log_line("[Debug] Part " + std::to_string(number) + " failed: " + text::cut(reply.error.value_or(""), ERROR_CHARS));
            return std::nullopt;
        }
        log_line("[Debug] Part " + std::to_string(number) + " transcribed: '" + *reply.text + "'");
        return reply.text;
    } catch (const std::exception& e) {
        log_line("[Debug] Part " + std::to_string(number) + " failed: " + e.what());
        return std::nullopt;
    }
}

void DictationPipeline::_retry_async(const WorkerContext& context, const std::filesystem::path& kept_clip) const {
    // Whatever happens, the controller learns that this recording is free again.
    struct Finished {
        const WorkerContext& context;
        const std::filesystem::path& kept_clip;
        ~Finished() { context.events->post(ControllerEvent::retry_finished_event(kept_clip.string())); }
    } finished{context, kept_clip};

    if (!_keeper) return;
    std::vector<std::uint8_t> audio;
    try {
        audio = _keeper->read(kept_clip);
    } catch (const std::exception& e) {
        // A file that cannot be read now will not be read later either.
        log_line(std::string("[Debug] Retry failed: ") + e.what());
        _keeper->remove(kept_clip);
        notify(context, "Error", e.what());
        return;
    }
    if (_attempt(context, audio, ClipOrigin{kept_clip, 0}) == Outcome::no_speech) {
        // The service has heard it and found nothing to paste: sending it again cannot help.
        _keeper->remove(kept_clip);
    }
}

DictationPipeline::Outcome DictationPipeline::_attempt(const WorkerContext& context, std::vector<std::uint8_t>& audio,
                                                       const ClipOrigin& origin,
                                                       const std::optional<std::string>& transcript) const {
    // Whatever escapes a step (a lost connection, a reply that cannot be read) ends the run
    // here, with its description shown whole.
    try {
        return _run(context, audio, origin, transcript);
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Dictation failed: ") + e.what());
        return _report_failure(context, classify_exception(e), e.what(), audio, origin);
    } catch (...) {
        log_line("[Debug] Dictation failed: unknown error");
        notify(context, "Error", "unknown error");
        return Outcome::failed;
    }
}

DictationPipeline::Outcome DictationPipeline::_report_failure(const WorkerContext& context, FailureKind kind,
                                                              const std::string& message,
                                                              const std::vector<std::uint8_t>& audio,
                                                              const ClipOrigin& origin) const {
    switch (kind) {
        case FailureKind::final: notify(context, "Error", message); break;
        case FailureKind::fix_key: notify(context, "Error", with_note(message, FIX_KEY_NOTE)); break;
        case FailureKind::retryable: {
            if (!origin.kept_clip.empty()) {
                notify(context, "Error", with_note(message, KEPT_FOR_RETRY_NOTE));  // it stays kept
                break;
            }
            if (!_keeper) {
                notify(context, "Error", message);
                break;
            }
            if (origin.undelivered != 0 && !_undelivered->remove(origin.undelivered)) {
                // Quitting has kept it already.
                notify(context, "Error", with_note(message, KEPT_FOR_RETRY_NOTE));
                break;
            }
            try {
                const auto file = _keeper->keep(audio);
                log_line("[Debug] Recording kept for a retry: " + file.string());
                context.events->post(ControllerEvent::of(ControllerEvent::Kind::clip_kept));
                notify(context, "Error", with_note(message, KEPT_FOR_RETRY_NOTE));
            } catch (const std::exception& e) {
                log_line(std::string("[Debug] Could not keep the recording: ") + e.what());
                notify(context, "Error", with_note(message, std::string("The recording could not be kept: ") + e.what()));
            }
            break;
        }
    }
    return Outcome::failed;
}

DictationPipeline::Outcome DictationPipeline::_run(const WorkerContext& context, std::vector<std::uint8_t>& audio,
                                                   const ClipOrigin& origin,
                                                   const std::optional<std::string>& transcript) const {
    std::string text;
    if (transcript) {
        text = *transcript;  // the parts' texts, joined
    } else {
        // 2. Transcribe. Without a key the service can only refuse: say what to fix instead.
        const std::string key = key_of(*now(context));
        if (key.empty()) {
            notify(context, "No API Key", "Please set your Groq API key in Settings");
            return Outcome::failed;
        }
        const ServiceResult transcription = _upload_format->transcribe(*_groq, audio, key, _prompt({}));

        // 3. No text, or an error beside it: the run ends. An empty text is a success here;
        // the filter decides about it later.
        const bool has_error = transcription.error && !transcription.error->empty();
        if (!transcription.text || has_error) {
            // An empty error body tells the user nothing, so it reads like a missing one.
            const std::string message = has_error ? text::cut(*transcription.error, ERROR_CHARS) : "Transcription failed";
            return _report_failure(context, classify_reply(transcription), message, audio, origin);
        }
        text = *transcription.text;
    }

    // 4. Cleanup, when on. A failed cleanup silently keeps the raw text, whether the reply
    // said no or never came: the transcript exists and is never lost to a later step.
    log_line("[Debug] Transcribed text: '" + text + "'");
    if (const auto settings = now(context); settings->cleanup_enabled) {
        try {
            const std::string label = _app_context ? _app_context->get_cleanup_context() : "general";
            const ServiceResult cleaned = _groq->cleanup_with_groq(text, key_of(*settings), label);
            if (cleaned.text && cleaned.error) {
                log_line("[Cleanup] " + *cleaned.error + ": pasting the transcript as transcribed, fillers removed");
            }
            if (cleaned.text) text = *cleaned.text;
        } catch (const std::exception& e) {
            log_line(std::string("[Debug] Cleanup failed, keeping the transcript: ") + e.what());
        }
    }

    // The user's own spellings, before anything looks at the words.
    if (_vocabulary) text = _vocabulary->fix(text);

    // 5. A snippet trigger pastes the snippet as it is stored: no filter, translation,
    // watermark or leading space.
    if (const auto snippet_content = _check_snippet_trigger(*context.settings, text);
        snippet_content && !snippet_content->empty()) {
        log_line("[Debug] Snippet triggered: '" + text + "' -> '" + text::cut(*snippet_content, PREVIEW_CHARS) + "...'");
        context.events->post(ControllerEvent::deliver(*snippet_content, false, origin.kept_clip.string(), origin.undelivered));
        notify(context, "Snippet", text::preview(*snippet_content, PREVIEW_CHARS));
        return Outcome::delivered;
    }

    // 6-7. Phrases recognisers invent on silence end the run like silence itself.
    if (dictation::is_hallucination(text, target_of(*now(context)).has_value())) {
        log_line("[Debug] Filtered hallucination: '" + text + "'");
        text.clear();
    }
    if (text.empty()) {
        notify(context, "No Speech Detected", "Try speaking more clearly");
        return Outcome::no_speech;
    }

    // 8. Translation, when a target is set. A failed one pastes the original text, and the
    // subtitle still names the language the user asked for.
    const auto settings = now(context);
    const auto target_language = target_of(*settings);
    if (target_language) {
        try {
            const ServiceResult translated = _groq->translate_with_groq(text, *target_language, key_of(*settings));
            if (translated.translated_text) {
                text = *translated.translated_text;
                log_line("[Debug] Translated to " + *target_language + ": '" + text + "'");
            }
        } catch (const std::exception& e) {
            log_line(std::string("[Debug] Translation failed, keeping the original: ") + e.what());
        }
    }

    // 9. The watermark, as the preference reads now.
    if (_preferences && _preferences->get_watermark_enabled()) text += dictation::watermark(_website_url);

    // 10-11. The paste (with a leading space) and the preview of exactly what is pasted.
    context.events->post(ControllerEvent::deliver(text, true, origin.kept_clip.string(), origin.undelivered)
                             .for_history(history_mode::DICTATION));
    notify(context, target_language ? "Translated to " + *target_language : std::string("Transcribed"),
           text::preview(text, PREVIEW_CHARS));
    return Outcome::delivered;
}

}  // namespace quillory
