#pragma once

#include "core/services/http_client.h"
#include "core/services/service_settings.h"
#include "core/util/log_line.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// Reading text aloud through Google Cloud Text-to-Speech. Never fails towards its caller:
// every failure ends in a "[TTS]" line and silence.
class TextToSpeech {
public:
    static constexpr std::string_view _TTS_VOICE = "en-US-Chirp3-HD-Kore";
    static constexpr std::string_view _TTS_LANGUAGE = "en-US";
    // Text sent is cut to this many characters (code points)...
    static constexpr std::size_t MAX_TEXT_CHARS = 4000;
    // ...and then, when still longer than the service accepts, to this many UTF-8 bytes at
    // a character boundary (non-Latin text takes up to four bytes a character).
    static constexpr std::size_t MAX_TEXT_BYTES = 5000;

    // Plays the file and returns when the player has ended; false when it could not play
    // (SystemServices::play_file_and_wait).
    using PlayAndWait = std::function<bool(const std::filesystem::path&)>;
    using LogLine = std::function<void(const std::string&)>;

    struct Options {
        PlayAndWait play_and_wait;
        LogLine log = [](const std::string& line) { log_line(line); };
        std::filesystem::path temp_dir;  // empty: the system's temporary folder
        // Called by the speech thread as its very last act (after the file is gone).
        std::function<void()> on_finished;
    };

    TextToSpeech(ServiceSettings settings, std::shared_ptr<const HttpClient> http,
                 Options options);

    // MP3 bytes, or no value on any failure (already logged). Blocking.
    std::optional<std::vector<std::uint8_t>> synthesize_speech(const std::string& text,
                                                               const std::string& api_key) const;

    // Starts a detached thread that synthesises, writes a temporary .mp3, plays it, waits,
    // and deletes it; returns at once. Calls are not queued: they play over each other.
    void speak_text(const std::string& text, const std::string& api_key) const;
    // The same, and `on_failure` runs on the speech thread when nothing could be played
    // (synthesis or player failed); for a read-aloud the user asked for explicitly.
    void speak_text(const std::string& text, const std::string& api_key,
                    std::function<void()> on_failure) const;

    // The body of that thread, for callers that already run on a thread of their own; true
    // when the speech was synthesised and played.
    bool speak_and_wait(const std::string& text, const std::string& api_key) const;

    // The text as it is sent: at most MAX_TEXT_CHARS characters and MAX_TEXT_BYTES bytes.
    static std::string _text_to_send(std::string_view text);

private:
    struct State;
    std::shared_ptr<const State> _state;
};

}  // namespace quillory
