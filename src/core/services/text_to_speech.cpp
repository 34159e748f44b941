#include "core/services/text_to_speech.h"

#include "core/services/base64.h"
#include "core/services/service_json.h"
#include "core/services/temporary_file.h"
#include "core/util/text.h"

#include <thread>

namespace quillory {

struct TextToSpeech::State {
    ServiceSettings settings;
    std::shared_ptr<const HttpClient> http;
    Options options;

    void log(const std::string& line) const {
        if (options.log) {
            options.log(line);
        }
    }

    std::optional<std::vector<std::uint8_t>> synthesize(const std::string& text,
                                                        const std::string& api_key) const;
    // True when the speech was synthesised and the player played it.
    bool speak(const std::string& text, const std::string& api_key) const;
    // speak(), then the finished hook; nothing escapes.
    bool speak_to_the_end(const std::string& text, const std::string& api_key) const;
};

namespace {

// Calls the hook when the speech thread's work is over, however it ended.
class FinishedNotice {
public:
    explicit FinishedNotice(const std::function<void()>& hook) : _hook(hook) {}
    ~FinishedNotice() {
        if (_hook) {
            _hook();
        }
    }
    FinishedNotice(const FinishedNotice&) = delete;
    FinishedNotice& operator=(const FinishedNotice&) = delete;

private:
    const std::function<void()>& _hook;
};

}  // namespace

std::string TextToSpeech::_text_to_send(std::string_view text) {
    std::string cut = text::cut(text, MAX_TEXT_CHARS);
    if (cut.size() > MAX_TEXT_BYTES) {
        std::size_t end = MAX_TEXT_BYTES;
        // Back up to the first byte of a character (never into a continuation byte).
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) {
            --end;
        }
        cut.resize(end);
    }
    return cut;
}

TextToSpeech::TextToSpeech(ServiceSettings settings, std::shared_ptr<const HttpClient> http,
                           Options options)
    : _state(std::make_shared<const State>(
          State{std::move(settings), std::move(http), std::move(options)})) {}

std::optional<std::vector<std::uint8_t>> TextToSpeech::State::synthesize(
    const std::string& text, const std::string& api_key) const {
    try {
        const std::string sent = _text_to_send(text);
        log("[TTS] Synthesizing " + std::to_string(text::code_point_count(sent)) + " chars...");

        nlohmann::ordered_json input;
        input["text"] = sent;
        nlohmann::ordered_json voice;
        voice["languageCode"] = _TTS_LANGUAGE;
        voice["name"] = _TTS_VOICE;
        nlohmann::ordered_json audio_config;
        audio_config["audioEncoding"] = "MP3";
        nlohmann::ordered_json body;
        body["input"] = input;
        body["voice"] = voice;
        body["audioConfig"] = audio_config;

        HttpOptions request_options;
        request_options.timeout = settings.tts_timeout;
        // The key travels in a header, never in the address, so it stays out of logs.
        const HttpResponse response =
            http->post_json(settings.tts_api_url + "/v1/text:synthesize",
                            {{"x-goog-api-key", api_key}}, to_request_text(body), request_options);
        if (response.status != 200) {
            log("[TTS] Google TTS failed (" + std::to_string(response.status) +
                "): " + text::cut(response.body, 200));
            return std::nullopt;
        }
        const nlohmann::json reply = parse_reply(response.body, "Text-to-Speech");
        const nlohmann::json* audio = find_in_reply(reply, {"audioContent"});
        if (audio == nullptr || !audio->is_string() || audio->get_ref<const std::string&>().empty()) {
            log("[TTS] No audioContent in response");
            return std::nullopt;
        }
        auto bytes = decode_base64(audio->get_ref<const std::string&>());
        if (!bytes) {
            log("[TTS] Error: audioContent is not valid Base64");
            return std::nullopt;
        }
        log("[TTS] Got " + std::to_string(bytes->size()) + " bytes of audio");
        return bytes;
    } catch (const std::exception& e) {
        log(std::string("[TTS] Error: ") + e.what());
        return std::nullopt;
    }
}

bool TextToSpeech::State::speak(const std::string& text, const std::string& api_key) const {
    const auto audio = synthesize(text, api_key);
    if (!audio || audio->empty()) {
        return false;  // already logged
    }
    std::optional<TemporaryFile> file;
    bool played = false;
    try {
        file.emplace(options.temp_dir.empty() ? std::filesystem::temp_directory_path()
                                              : options.temp_dir,
                     "quillory_tts_", ".mp3");
        file->write_and_close(*audio);
        played = options.play_and_wait && options.play_and_wait(file->path());
        if (!played) {
            log("[TTS] Playback error: the player could not play " + file->path().string());
        }
    } catch (const std::exception& e) {
        log(std::string("[TTS] Playback error: ") + e.what());
    }
    // `file` removes itself here, whatever happened above.
    return played;
}

std::optional<std::vector<std::uint8_t>> TextToSpeech::synthesize_speech(
    const std::string& text, const std::string& api_key) const {
    return _state->synthesize(text, api_key);
}

bool TextToSpeech::State::speak_to_the_end(const std::string& text,
                                           const std::string& api_key) const {
    const FinishedNotice finished(options.on_finished);
    try {
        return speak(text, api_key);
    } catch (const std::exception& e) {
        log(std::string("[TTS] Playback error: ") + e.what());
    }
    return false;
}

bool TextToSpeech::speak_and_wait(const std::string& text, const std::string& api_key) const {
    return _state->speak_to_the_end(text, api_key);
}

void TextToSpeech::speak_text(const std::string& text, const std::string& api_key) const {
    speak_text(text, api_key, nullptr);
}

void TextToSpeech::speak_text(const std::string& text, const std::string& api_key,
                              std::function<void()> on_failure) const {
    try {
        // The thread holds its own share of the state, so it may outlive this object.
        std::thread([state = _state, text, api_key, on_failure = std::move(on_failure)] {
            if (!state->speak_to_the_end(text, api_key) && on_failure) {
                on_failure();
            }
        }).detach();
    } catch (const std::exception& e) {
        _state->log(std::string("[TTS] Error: ") + e.what());
        if (on_failure) {
            on_failure();
        }
    }
}

}  // namespace quillory
