/*
 * Lets command tests run whole jobs over real HTTP and look at what went out. A test scripts the
 * replies with set_transcript and answer_chat, runs a job through speak_command or a pipeline of
 * its own, then reads back the requests, chats and posted events. Chat and speech replies are in
 * place from the start, but a transcript has to be set before a command is spoken. rules_mutex
 * guards the chat rules and the focused window, which callbacks read while a job runs.
 */
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands/command_pipeline.h"
#include "core/app/event_queue.h"
#include "core/app/shared_settings.h"
#include "core/services/curl_http_client.h"
#include "core/stores/preferences_store.h"
#include "core/stores/vocabulary_store.h"
#include "core/vocabulary/vocabulary.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_system_services.h"
#include "support/capture_stdout.h"
#include "support/recording_http_server.h"
#include "support/scratch_dir.h"

namespace quillory::test {

inline constexpr const char* TRANSCRIPTION_PATH = "/openai/v1/audio/transcriptions";
inline constexpr const char* CHAT_PATH = "/openai/v1/chat/completions";
inline constexpr const char* SEARCH_PATH = "/v1beta/models/gemini-2.5-flash-lite:generateContent";
inline constexpr const char* TTS_PATH = "/v1/text:synthesize";
inline constexpr const char* GROQ_KEY = "gsk_commands";
inline constexpr const char* GOOGLE_KEY = "AIza_commands";

// Wraps the text as the first choice of a chat completion. The extra braces make "choices" an
// array of one object, and dump() escapes quotes and line breaks in the text.
inline std::string chat_answer(const std::string& content) {
    return nlohmann::json{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// The same for a generateContent reply: the text sits in the first part of the first candidate,
// and both "candidates" and "parts" are arrays.
inline std::string search_answer(const std::string& text) {
    return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

// "ID3" and a few bytes, Base64: the synthesis reply's audio.
inline constexpr const char* SPEECH_BASE64 = "SUQzAwAAAAAA";

// One chat request: which operation sent it shows in its system prompt.
struct ChatSeen {
    std::string model;
    std::string system_prompt;
    std::string user_message;
};

// Counts the speech threads that finished, for tests that wait on speech.
class SpeechLog {
public:
    void finished() {
        {
            // The lock ends before the notification, so a woken waiter doesn't run straight into a
            // mutex that is still held.
            std::lock_guard lock(_mutex);
            ++_finished;
        }
        _changed.notify_all();
    }
    // The count is the total since the log was made, not the number still to come: a speech that
    // ended before the call counts, and a test that speaks twice waits for 1 and then for 2.
    // Returns false on timeout.
    bool wait_for(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _finished >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _finished = 0;
};

// The command jobs against one real loopback server standing in for Groq, Gemini and
// Text-to-Speech, with the real request code, a real preferences file, the real speech
// unit (its player is the fake system's) and a fake notifier.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        // All services share one server, so requests are told apart by path alone.
        service_settings.groq_api_url = server.base_url();
        service_settings.gemini_api_url = server.base_url();
        service_settings.tts_api_url = server.base_url();
        service_settings.youtube_url = server.base_url();
        service_settings.groq_timeout = std::chrono::seconds(10);
        service_settings.search_timeout = std::chrono::seconds(10);
        service_settings.tts_timeout = std::chrono::seconds(10);
        service_settings.youtube_summary_timeout = std::chrono::seconds(10);
        service_settings.caption_timeout = std::chrono::seconds(10);
        // Chat requests are answered by the first rule whose text occurs in the system
        // prompt; without one, the user message comes back (cleanup "changes" nothing).
        server.reply_with("POST", CHAT_PATH, [this](const RecordedRequest& request) {
            const ChatSeen chat = chat_of(request);
            std::lock_guard lock(rules_mutex);
            // The map is walked in key order, not in the order the rules were added: with rules
            // for "Translate" and "Clean", "Clean" is tried first. Prompt parts should therefore
            // be specific enough that only one matches.
            for (const auto& [prompt_part, reply] : chat_rules) {
                if (chat.system_prompt.find(prompt_part) != std::string::npos) return reply;
            }
            return CannedReply{200, chat_answer(chat.user_message)};
        });
        server.reply("POST", TTS_PATH, {200, nlohmann::json{{"audioContent", SPEECH_BASE64}}.dump()});
    }

    // Expects the system message first and the user message second; a body without either, or
    // without a model, throws instead of giving empty fields.
    static ChatSeen chat_of(const RecordedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        return {body.at("model").get<std::string>(), body.at("messages").at(0).at("content").get<std::string>(),
                body.at("messages").at(1).at("content").get<std::string>()};
    }

    void set_transcript(const std::string& text) {
        server.reply("POST", TRANSCRIPTION_PATH, {200, nlohmann::json{{"text", text}}.dump()});
    }
    // A second rule for the same prompt part replaces the first. The lock lets a test change rules
    // while a request is being answered.
    void answer_chat(const std::string& prompt_part, CannedReply reply) {
        std::lock_guard lock(rules_mutex);
        chat_rules[prompt_part] = std::move(reply);
    }

    // Each call builds a new pipeline with its own HTTP client and Vocabulary, while preferences,
    // the vocabulary store, the fake system and the speech log are shared, so what one pipeline
    // stores there is there for the next. Passing other settings lets a test change an address or
    // a timeout for one pipeline.
    std::shared_ptr<CommandPipeline> pipeline(const ServiceSettings& settings_used) {
        auto http = std::make_shared<CurlHttpClient>();
        TextToSpeech::Options speech;
        // Captures a copy of the shared pointer rather than the fixture, as on_finished does with
        // the log, so a speech thread still running at the end of a test keeps both objects alive.
        speech.play_and_wait = [system = system](const std::filesystem::path& file) { return system->play_file_and_wait(file); };
        speech.temp_dir = storage.path();
        speech.on_finished = [log = speech_log] { log->finished(); };
        // Reads focused_window at each call, so a test can change the window after building the
        // pipeline, provided it holds rules_mutex.
        auto context = std::make_shared<AppContext>([this] {
            std::lock_guard lock(rules_mutex);
            return focused_window;
        });
        return std::make_shared<CommandPipeline>(
            CommandServices{std::make_shared<GroqDirect>(settings_used, http),
                            std::make_shared<TextToSpeech>(settings_used, http, std::move(speech)), preferences, system,
                            context, std::make_shared<Vocabulary>(vocabulary)});
    }
    std::shared_ptr<CommandPipeline> pipeline() { return pipeline(service_settings); }

    WorkerContext worker_context() const { return WorkerContext{events, settings, notifier}; }

    // A spoken command of one second on this thread, with `selection` already captured.
    std::string speak_command(const std::string& selection) {
        // Held in a local so that the pipeline lives until the captured call has returned. The
        // result is what the job printed to standard output, not the reply text itself.
        const auto jobs = pipeline();
        return capture_stdout(
            [&] { jobs->_process_command_async(worker_context(), AudioClip(16000, 0.01f), PendingSelection(selection)); });
    }

    std::vector<ControllerEvent> posted_events() const {
        // Popping empties the queue, so a second call returns only events posted since the first.
        std::vector<ControllerEvent> all;
        while (auto event = events->try_pop()) all.push_back(*event);
        return all;
    }
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const auto& request : server.requests()) {
            // Compares the whole path, so an address with anything added to it is not found.
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    bool server_saw_transcription_within(std::chrono::milliseconds timeout) const {
        // A steady clock, so a change of the system time can't stretch or cut the wait. The
        // requests are checked before the deadline, so even a timeout of zero succeeds if the
        // request has already arrived.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (requests_to(TRANSCRIPTION_PATH).empty()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::vector<ChatSeen> chats() const {
        std::vector<ChatSeen> found;
        for (const auto& request : requests_to(CHAT_PATH)) found.push_back(chat_of(request));
        return found;
    }
    // Replaces both keys in one update; an empty optional removes that key, so a test that drops
    // only one has to pass the other again.
    void set_keys(std::optional<std::string> groq, std::optional<std::string> google) {
        settings->update([&](SettingsSnapshot& s) {
            s.groq_key = std::move(groq);
            s.google_key = std::move(google);
        });
    }

    RecordingHttpServer server;
    ServiceSettings service_settings;
    // Declared before the two stores because their initialisers use its path, and members are
    // initialised in the order of declaration.
    ScratchDir storage;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(storage.path());
    std::shared_ptr<VocabularyStore> vocabulary = std::make_shared<VocabularyStore>(storage.path() / "vocabulary.json");
    std::shared_ptr<FakeSystemServices> system = std::make_shared<FakeSystemServices>();
    std::shared_ptr<SpeechLog> speech_log = std::make_shared<SpeechLog>();
    std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
    // Starts with both keys present; tests for a missing key take it away with set_keys.
    std::shared_ptr<SharedSettings> settings =
        std::make_shared<SharedSettings>(SettingsSnapshot{GROQ_KEY, GOOGLE_KEY, true, std::nullopt, {}});
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    // Guards chat_rules and focused_window, which the server's chat handler and the context
    // callback read.
    std::mutex rules_mutex;
    std::map<std::string, CannedReply> chat_rules;
    std::string focused_window = "Gedit";
};

}  // namespace quillory::test
