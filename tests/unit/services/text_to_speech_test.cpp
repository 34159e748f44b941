#include "core/services/base64.h"
#include "core/services/text_to_speech.h"
#include "service_fixture.h"
#include "support/scratch_dir.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace quillory::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string SYNTH_PATH = "/v1/text:synthesize";

std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

// Collects log lines and player calls from any thread.
class SpeechRecorder {
public:
    void log(const std::string& line) {
        std::lock_guard lock(_mutex);
        _lines.push_back(line);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(_mutex);
        return _lines;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

class TextToSpeechTest : public ServiceTest {
protected:
    TextToSpeech tts(TextToSpeech::PlayAndWait player = {},
                     std::function<void()> on_finished = {}) {
        TextToSpeech::Options options;
        options.play_and_wait = std::move(player);
        options.log = [this](const std::string& line) { recorder.log(line); };
        options.temp_dir = folder;
        options.on_finished = std::move(on_finished);
        return TextToSpeech(settings, http, std::move(options));
    }

    bool folder_is_empty() const { return std::filesystem::is_empty(folder); }

    SpeechRecorder recorder;
    ScratchDir scratch;
    std::filesystem::path folder = scratch.path();
};

// "ID3 audio" in Base64.
const std::string AUDIO = "ID3 audio";
const std::string AUDIO_BASE64 = "SUQzIGF1ZGlv";

TEST_F(TextToSpeechTest, SynthesisSendsTheWrittenRequestWithTheKeyInAHeader) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});

    const auto audio = tts().synthesize_speech("Hello \"you\"", "AIza-key");

    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(std::string(audio->begin(), audio->end()), AUDIO);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, SYNTH_PATH);
    EXPECT_TRUE(requests[0].query.empty());
    EXPECT_EQ(meaningful_headers(requests[0]),
              (std::map<std::string, std::string>{{"accept", "*/*"},
                                                  {"content-type", "application/json"},
                                                  {"x-goog-api-key", "AIza-key"}}));
    EXPECT_EQ(requests[0].body,
              R"({"input":{"text":"Hello \"you\""},"voice":{"languageCode":"en-US","name":"en-US-Chirp3-HD-Kore"},"audioConfig":{"audioEncoding":"MP3"}})");
    EXPECT_THAT(recorder.lines(), ElementsAre("[TTS] Synthesizing 11 chars...",
                                              "[TTS] Got 9 bytes of audio"));
}

struct LengthCase {
    const char* name;
    std::string text;
    std::size_t sent_chars;
    std::size_t sent_bytes;
};

class SynthesisLength : public TextToSpeechTest,
                        public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SynthesisLength, CutsToCharactersThenToTheServiceByteLimit) {
    const auto& c = GetParam();
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});
    tts().synthesize_speech(c.text, "k");

    const std::string expected_text = c.text.substr(0, c.sent_bytes);
    EXPECT_EQ(server.requests().at(0).body,
              R"({"input":{"text":")" + expected_text +
                  R"("},"voice":{"languageCode":"en-US","name":"en-US-Chirp3-HD-Kore"},"audioConfig":{"audioEncoding":"MP3"}})");
    EXPECT_EQ(recorder.lines().at(0), "[TTS] Synthesizing " + std::to_string(c.sent_chars) + " chars...");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SynthesisLength,
    ::testing::Values(LengthCase{"Exactly4000", repeat("a", 4000), 4000, 4000},
                      LengthCase{"Over4000", repeat("a", 4001), 4000, 4000},
                      LengthCase{"AccentedFitsInBytes", repeat("\u00E9", 2600), 2500, 5000},
                      LengthCase{"CjkCutAtACharacterBoundary", repeat("\u65E5", 4001), 1666, 4998},
                      LengthCase{"EmojiCutAtACharacterBoundary", repeat("\U0001F600", 1300), 1250, 5000}),
    CaseName());

struct SynthesisFailureCase {
    const char* name;
    int status;
    std::string body;
    std::string last_line;  // exact, or a prefix when it ends with "*"
};

class SynthesisFailures : public TextToSpeechTest,
                          public ::testing::WithParamInterface<SynthesisFailureCase> {};

TEST_P(SynthesisFailures, LogOneLineAndGiveNoAudio) {
    const auto& c = GetParam();
    server.reply("POST", SYNTH_PATH, {c.status, c.body});
    EXPECT_FALSE(tts().synthesize_speech("Hello", "k").has_value());
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[TTS] Synthesizing 5 chars...");
    if (c.last_line.back() == '*') {
        EXPECT_THAT(lines[1], StartsWith(c.last_line.substr(0, c.last_line.size() - 1)));
    } else {
        EXPECT_EQ(lines[1], c.last_line);
    }
}

const std::string LONG_ERROR = repeat("\u00E9", 150) + repeat("x", 150);

INSTANTIATE_TEST_SUITE_P(
    Cases, SynthesisFailures,
    ::testing::Values(
        SynthesisFailureCase{"ErrorStatusCutTo200Characters", 403, LONG_ERROR,
                             "[TTS] Google TTS failed (403): " + repeat("\u00E9", 150) + repeat("x", 50)},
        SynthesisFailureCase{"EmptyAudioContent", 200, R"({"audioContent":""})",
                             "[TTS] No audioContent in response"},
        SynthesisFailureCase{"MissingAudioContent", 200, R"({"other":1})",
                             "[TTS] No audioContent in response"},
        SynthesisFailureCase{"BadBase64", 200, R"({"audioContent":"@@not base64@@"})",
                             "[TTS] Error: *"},
        SynthesisFailureCase{"NotJson", 200, "<html>", "[TTS] Error: *"}),
    CaseName());

TEST_F(TextToSpeechTest, ATransportFailureIsLoggedNotRaised) {
    RefusingPort refusing;
    settings.tts_api_url = refusing.base_url();
    EXPECT_FALSE(tts().synthesize_speech("Hello", "k").has_value());
    EXPECT_THAT(recorder.lines().back(),
                StartsWith("[TTS] Error: Request to " + refusing.base_url() + SYNTH_PATH));
}

TEST_F(TextToSpeechTest, PlaybackGetsAnMp3FileThatIsDeletedAfterwards) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});
    std::filesystem::path played;
    std::string content;
    tts([&](const std::filesystem::path& file) {
        played = file;
        content = read_file(file);
        return true;
    }).speak_and_wait("Hello", "k");

    EXPECT_EQ(played.parent_path(), folder);
    EXPECT_EQ(played.extension(), ".mp3");
    EXPECT_EQ(content, AUDIO);
    EXPECT_TRUE(folder_is_empty());
    EXPECT_THAT(recorder.lines(), ElementsAre("[TTS] Synthesizing 5 chars...",
                                              "[TTS] Got 9 bytes of audio"));
}

TEST_F(TextToSpeechTest, APlayerThatFailsIsLoggedAndTheFileStillGoes) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});
    tts([](const std::filesystem::path&) { return false; }).speak_and_wait("Hello", "k");
    tts([](const std::filesystem::path&) -> bool { throw std::runtime_error("no player"); })
        .speak_and_wait("Hello", "k");

    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_THAT(lines[2], StartsWith("[TTS] Playback error: "));
    EXPECT_EQ(lines[5], "[TTS] Playback error: no player");
    EXPECT_TRUE(folder_is_empty());
}

TEST_F(TextToSpeechTest, AFolderThatCannotTakeTheFileIsAPlaybackError) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});
    bool played = false;
    TextToSpeech::Options options;
    options.play_and_wait = [&](const std::filesystem::path&) { return played = true; };
    options.log = [this](const std::string& line) { recorder.log(line); };
    options.temp_dir = folder / "missing";
    TextToSpeech(settings, http, options).speak_and_wait("Hello", "k");
    EXPECT_FALSE(played);
    EXPECT_THAT(recorder.lines().back(), StartsWith("[TTS] Playback error: "));
}

TEST_F(TextToSpeechTest, NothingPlaysWhenSynthesisFails) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":""})"});
    bool played = false;
    tts([&](const std::filesystem::path&) { return played = true; }).speak_and_wait("Hello", "k");
    EXPECT_FALSE(played);
    EXPECT_TRUE(folder_is_empty());
}

// Two read-aloud requests in quick succession play at the same time, each with its own file.
TEST_F(TextToSpeechTest, SpeechThreadsPlayOverEachOtherAndCleanUp) {
    server.reply("POST", SYNTH_PATH, {200, R"({"audioContent":")" + AUDIO_BASE64 + "\"}"});
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::filesystem::path> playing;
    bool both_played_together = false;
    int finished = 0;

    const auto player = [&](const std::filesystem::path& file) {
        std::unique_lock lock(mutex);
        playing.insert(file);
        changed.notify_all();
        // Each player waits until the other has started too: only simultaneous play passes.
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return playing.size() == 2; })) {
            both_played_together = true;
        }
        return true;
    };
    const auto done = [&] {
        std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
    };
    const TextToSpeech speech = tts(player, done);
    speech.speak_text("First", "k");
    speech.speak_text("Second", "k");

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished == 2; }));
    EXPECT_TRUE(both_played_together);
    EXPECT_EQ(playing.size(), 2u);
    EXPECT_TRUE(folder_is_empty());
}

// ---- Base64 ----

struct Base64Case {
    const char* encoded;
    std::optional<std::string> decoded;
};

class Base64Decoding : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decoding, AcceptsOnlyStandardPaddedBase64) {
    const auto bytes = decode_base64(GetParam().encoded);
    if (GetParam().decoded) {
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *GetParam().decoded);
    } else {
        EXPECT_FALSE(bytes.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decoding,
    ::testing::Values(Base64Case{"", ""}, Base64Case{"TQ==", "M"}, Base64Case{"TWE=", "Ma"},
                      Base64Case{"TWFu", "Man"}, Base64Case{"TWFu\r\nTWFu", "ManMan"},
                      Base64Case{"+/+/", "\xFB\xFF\xBF"}, Base64Case{"TWF", std::nullopt},
                      Base64Case{"TQ=a", std::nullopt}, Base64Case{"T===", std::nullopt},
                      Base64Case{"TQ==TWFu", std::nullopt}, Base64Case{"TW-u", std::nullopt},
                      Base64Case{"TW u", std::nullopt}));

}  // namespace
}  // namespace quillory::test
