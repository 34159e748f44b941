#include "core/app/dictation_pipeline.h"

#include <exception>
#include <utility>

#include "core/app/dictation_rules.h"
#include "core/audio/wav_encoder.h"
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
                                     std::shared_ptr<const PreferencesStore> preferences, std::string website_url)
    : _groq(std::move(groq)),
      _app_context(std::move(app_context)),
      _preferences(std::move(preferences)),
      _website_url(std::move(website_url)) {}

std::function<void(const WorkerContext&, AudioClip)> DictationPipeline::hook(std::shared_ptr<const DictationPipeline> pipeline) {
    return [pipeline = std::move(pipeline)](const WorkerContext& context, AudioClip clip) {
        pipeline->_transcribe_async(context, std::move(clip));
    };
}

void DictationPipeline::_transcribe_async(const WorkerContext& context, AudioClip clip) const {
    // Whatever escapes a step (a lost connection, a reply that cannot be read, the encoder)
    // ends the run here, with its description shown whole.
    try {
        _run(context, clip);
    } catch (const std::exception& e) {
        log_line(std::string("[Debug] Dictation failed: ") + e.what());
        notify(context, "Error", e.what());
    } catch (...) {
        log_line("[Debug] Dictation failed: unknown error");
        notify(context, "Error", "unknown error");
    }
}

void DictationPipeline::_run(const WorkerContext& context, const AudioClip& clip) const {
    // 1-2. Encode and transcribe.
    const auto wav = _audio_to_wav(clip);
    const ServiceResult transcription = _groq->transcribe_with_groq(wav, key_of(*now(context)));

    // 3. No text, or an error beside it: the run ends. An empty text is a success here;
    // the filter decides about it later.
    const bool has_error = transcription.error && !transcription.error->empty();
    if (!transcription.text || has_error) {
        // An empty error body tells the user nothing, so it reads like a missing one.
        notify(context, "Error", has_error ? text::cut(*transcription.error, ERROR_CHARS) : "Transcription failed");
        return;
    }

    // 4. Cleanup, when on. A failed cleanup silently keeps the raw text.
    std::string text = *transcription.text;
    log_line("[Debug] Transcribed text: '" + text + "'");
    if (const auto settings = now(context); settings->cleanup_enabled) {
        const std::string label = _app_context ? _app_context->get_cleanup_context() : "general";
        const ServiceResult cleaned = _groq->cleanup_with_groq(text, key_of(*settings), label);
        if (cleaned.text) text = *cleaned.text;
    }

    // 5. A snippet trigger pastes the snippet as it is stored: no filter, translation,
    // watermark or leading space.
    if (const auto snippet_content = _check_snippet_trigger(*context.settings, text);
        snippet_content && !snippet_content->empty()) {
        log_line("[Debug] Snippet triggered: '" + text + "' -> '" + text::cut(*snippet_content, PREVIEW_CHARS) + "...'");
        context.events->post(ControllerEvent::paste(*snippet_content, false));
        notify(context, "Snippet", text::preview(*snippet_content, PREVIEW_CHARS));
        return;
    }

    // 6-7. Phrases recognisers invent on silence end the run like silence itself.
    if (dictation::is_hallucination(text, target_of(*now(context)).has_value())) {
        log_line("[Debug] Filtered hallucination: '" + text + "'");
        text.clear();
    }
    if (text.empty()) {
        notify(context, "No Speech Detected", "Try speaking more clearly");
        return;
    }

    // 8. Translation, when a target is set. A failed one pastes the original text, and the
    // subtitle still names the language the user asked for.
    const auto settings = now(context);
    const auto target_language = target_of(*settings);
    if (target_language) {
        const ServiceResult translated = _groq->translate_with_groq(text, *target_language, key_of(*settings));
        if (translated.translated_text) {
            text = *translated.translated_text;
            log_line("[Debug] Translated to " + *target_language + ": '" + text + "'");
        }
    }

    // 9. The watermark, as the preference reads now.
    if (_preferences && _preferences->get_watermark_enabled()) text += dictation::watermark(_website_url);

    // 10-11. The paste (with a leading space) and the preview of exactly what is pasted.
    context.events->post(ControllerEvent::paste(text, true));
    notify(context, target_language ? "Translated to " + *target_language : std::string("Transcribed"),
           text::preview(text, PREVIEW_CHARS));
}

}  // namespace quillory
