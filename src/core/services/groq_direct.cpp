/*
 * Sends clips for transcription and dictated text for clean-up and translation, and turns the
 * answers into ServiceResult. Clean-up and translation go through _chat, which leaves a good
 * answer in `result`; each then moves it to the member its own callers read. Transcription and
 * warm-up use the HTTP client directly, and a transcription reply is read here. A status other
 * than 200 comes back as `error` with `status`, while exceptions pass through to the caller except
 * in the warm-up.
 */
#include "core/services/groq_direct.h"

#include "core/audio/flac_codec.h"
#include "core/services/cleanup_text.h"
#include "core/services/groq_chat.h"
#include "core/services/groq_prompts.h"
#include "core/services/service_json.h"

#include <algorithm>

namespace quillory {
namespace {

// Runs while the constructor is still initialising members, so it works from the settings alone.
// The captions get their own time-out, separate from that of the chat request which follows them.
CaptionFetcherSettings caption_settings(const ServiceSettings& settings) {
    CaptionFetcherSettings captions;
    captions.youtube_url = settings.youtube_url;
    captions.android_client_version = settings.youtube_android_client_version;
    captions.timeout = settings.caption_timeout;
    return captions;
}

// Room for the whole cleaned text of a long dictation: half the message's bytes plus a margin
// (a token is two or more bytes of text in every language), at least 500 tokens and at most
// 8,000, a bound on what one clean-up may cost.
int cleanup_token_limit(const std::string& message) {
    constexpr int MINIMUM = 500;
    constexpr std::size_t MAXIMUM = 8000;
    // A message of 200 bytes gives 164 and is raised to 500; 2,000 bytes give 1,064; from 15,872
    // bytes on the limit stays at 8,000. The upper bound is applied in std::size_t before the
    // cast, so a huge message cannot overflow the int.
    return std::max(MINIMUM, static_cast<int>(std::min(message.size() / 2 + 64, MAXIMUM)));
}

}  // namespace

// `_captions` is built from the members, not from the parameters, which have been moved from by
// then. This relies on the class declaring `_settings` and `_http` before `_captions`, since
// members are initialised in declaration order.
GroqDirect::GroqDirect(ServiceSettings settings, std::shared_ptr<const HttpClient> http)
    : _settings(std::move(settings)),
      _http(std::move(http)),
      _captions(caption_settings(_settings), _http) {}

ServiceResult GroqDirect::_chat(const std::string& api_key, const std::string& model,
                                const std::string& system_prompt,
                                const std::string& user_message, double temperature,
                                int max_tokens, std::chrono::milliseconds timeout) const {
    GroqChatRequest request;
    request.model = model;
    request.system_prompt = system_prompt;
    request.user_message = user_message;
    request.temperature = temperature;
    request.max_tokens = max_tokens;
    request.timeout = timeout;
    return send_groq_chat(*_http, _settings.groq_api_url, api_key, request);
}

ServiceResult GroqDirect::transcribe_with_groq(std::span<const std::uint8_t> audio_data,
                                               const std::string& api_key,
                                               const std::optional<std::string>& model,
                                               const std::optional<std::string>& language,
                                               const std::optional<std::string>& prompt) const {
    std::vector<MultipartPart> parts;
    // Only an absent model falls back to the setting; a present but empty string is sent as it is.
    parts.push_back({"model", model.value_or(_settings.transcription_model()), {}, {}});
    parts.push_back({"response_format", "json", {}, {}});
    // Absent and empty mean the same here: the field is left out instead of being sent blank.
    if (language && !language->empty()) {
        parts.push_back({"language", *language, {}, {}});
    }
    if (prompt && !prompt->empty()) {
        parts.push_back({"prompt", *prompt, {}, {}});
    }
    // The form is decided from the bytes, so callers need not state it; a clip that is_flac does
    // not recognise is labelled WAV.
    const bool flac = is_flac(audio_data);
    parts.push_back({"file", std::string(audio_data.begin(), audio_data.end()), flac ? "audio.flac" : "audio.wav",
                     flac ? "audio/flac" : "audio/wav"});

    HttpOptions options;
    options.timeout = _settings.groq_timeout;
    const HttpResponse response =
        _http->post_multipart(_settings.groq_api_url + "/openai/v1/audio/transcriptions",
                              {{"Authorization", "Bearer " + api_key}}, parts, options);
    if (response.status != 200) {
        return failed_reply(response);
    }
    const nlohmann::json reply = parse_reply(response.body, "Groq");
    ServiceResult result;
    // Valid JSON of another kind, such as `[]`, gives a result with no member present, neither
    // `text` nor `error`.
    if (!reply.is_object()) {
        return result;
    }
    // An empty transcript is still a present `text`; a missing or non-string one leaves it absent.
    if (const auto text = reply.find("text"); text != reply.end() && text->is_string()) {
        result.text = text->get<std::string>();
    }
    // Independent of `text`, so both can be present. A null counts as no error, a string is taken
    // as it is, and an object such as {"code":1} is kept as its JSON text. `status` stays absent,
    // because the reply was a 200.
    if (const auto error = reply.find("error"); error != reply.end() && !error->is_null()) {
        result.error = error->is_string() ? error->get<std::string>() : error->dump();
    }
    return result;
}

void GroqDirect::warm_up() const {
    HttpOptions options;
    // The same bound as an upload, so a slow connection can hold the calling thread that long.
    options.timeout = _settings.groq_timeout;
    try {
        _http->warm(_settings.groq_api_url, options);
    } catch (const TransportError&) {
        // The upload will try again and say what went wrong.
    }
}

ServiceResult GroqDirect::cleanup_with_groq(const std::string& text, const std::string& api_key,
                                            const std::string& /*context*/) const {
    if (cleanup::is_too_short(text)) {
        ServiceResult unchanged;
        unchanged.text = text;
        return unchanged;
    }
    const std::string without_fillers = cleanup::remove_fillers(text);
    // The limit is measured on the text without fillers, which is what the model is asked to give
    // back in full.
    ServiceResult reply = _chat(api_key, _settings.fast_chat_model(), prompts::cleanup_system_prompt(),
                                without_fillers, 0.1, cleanup_token_limit(without_fillers), _settings.groq_timeout);
    if (reply.result) {
        reply.text = cleanup::unwrap_answer(*reply.result);
        // Callers find the cleaned text in `text`, so the chat member is emptied and only one of
        // the two is present.
        reply.result.reset();
    } else if (reply.error && *reply.error == CHAT_ANSWER_CUT) {
        // A cut clean-up would lose the rest of the dictation: the transcript goes as it was
        // said, fillers removed, and `error` says why.
        reply.text = without_fillers;
    }
    return reply;
}

ServiceResult GroqDirect::translate_with_groq(const std::string& text,
                                              const std::string& target_language,
                                              const std::string& api_key) const {
    ServiceResult reply =
        _chat(api_key, _settings.large_chat_model(),
              prompts::translation_system_prompt(target_language), text, 0.3, 2000,
              _settings.groq_timeout);
    // A translation stopped at its 2,000 tokens has no fallback as clean-up has: it arrives as
    // `error` without `translated_text`.
    if (reply.result) {
        reply.translated_text = std::move(reply.result);
        // Moving from an optional leaves it engaged with a moved-from string, so without the reset
        // `result` would still count as present.
        reply.result.reset();
    }
    return reply;
}

}  // namespace quillory
