#pragma once

#include "core/services/http_client.h"
#include "core/services/service_result.h"
#include "core/services/service_settings.h"
#include "core/services/youtube_caption_fetcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quillory {

// Every Groq and Gemini request. Stateless apart from its settings: any number of calls may
// run at once on different worker threads, each blocking its own thread until the answer.
//
// Failures: a status other than 200 gives `error` (the reply body, whole) and `status`.
// TransportError (no connection, time-out, TLS) and MalformedReplyError (a 200 that is not
// JSON, a chat reply without choices[0].message.content) escape to the caller.
class GroqDirect {
public:
    GroqDirect(ServiceSettings settings, std::shared_ptr<const HttpClient> http);

    // Multipart upload of a WAV or FLAC clip, named for its form. On 200: `text` and, should
    // the reply carry one, `error` from the service's JSON reply. A non-empty `prompt` goes
    // along as the text before the audio (the user's vocabulary, see transcription_prompt.h).
    ServiceResult transcribe_with_groq(std::span<const std::uint8_t> audio_data,
                                       const std::string& api_key,
                                       const std::optional<std::string>& model = std::nullopt,
                                       const std::optional<std::string>& language = std::nullopt,
                                       const std::optional<std::string>& prompt = std::nullopt) const;

    // Opens (or finds open) a connection to the transcription service without sending the
    // key, so the next upload skips the handshakes. Never throws: a failure is the next
    // request's to report. Cleanup and translation go to the same host, so the upload's
    // connection serves them afterwards.
    void warm_up() const;

    // Punctuation and capitalisation only; `text` on success. Text shorter than 3 characters
    // comes back as it was, without a request. The context label does not change the request.
    ServiceResult cleanup_with_groq(const std::string& text, const std::string& api_key,
                                    const std::string& context = "general") const;

    // `translated_text` exactly as returned.
    ServiceResult translate_with_groq(const std::string& text, const std::string& target_language,
                                      const std::string& api_key) const;

    // The text actions: `result` exactly as returned.
    ServiceResult respond_with_groq(const std::string& text, const std::string& context,
                                    const std::string& style_rules,
                                    const std::string& api_key) const;
    ServiceResult ai_action_with_groq(const std::string& text, const std::string& command,
                                      const std::string& api_key) const;
    // An unknown preset gives `error` "Unknown preset: {preset}" and `status` 400, no request.
    ServiceResult ai_preset_with_groq(const std::string& text, const std::string& preset,
                                      const std::string& api_key) const;
    // Fetches the video's captions and applies the instruction to them.
    ServiceResult youtube_command_with_groq(const std::string& url, const std::string& instruction,
                                            const std::string& api_key) const;

    // Gemini with Google Search grounding; `result` is the answer trimmed of white space.
    ServiceResult web_search_with_google(const std::string& query,
                                         const std::string& api_key) const;

private:
    ServiceResult _chat(const std::string& api_key, const std::string& model,
                        const std::string& system_prompt, const std::string& user_message,
                        double temperature, int max_tokens,
                        std::chrono::milliseconds timeout) const;

    ServiceSettings _settings;
    std::shared_ptr<const HttpClient> _http;
    YouTubeCaptionFetcher _captions;
};

}  // namespace quillory
