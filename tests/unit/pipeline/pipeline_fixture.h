#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/dictation_pipeline.h"
#include "core/app/event_queue.h"
#include "core/app/shared_settings.h"
#include "core/services/curl_http_client.h"
#include "core/services/service_models.h"
#include "core/stores/preferences_store.h"
#include "core/stores/vocabulary_store.h"
#include "core/vocabulary/vocabulary.h"
#include "fakes/fake_desktop.h"
#include "support/capture_stdout.h"
#include "support/recording_http_server.h"
#include "support/scratch_dir.h"

namespace quillory::test {

inline constexpr const char* TRANSCRIPTION_PATH = "/openai/v1/audio/transcriptions";
inline constexpr const char* CHAT_PATH = "/openai/v1/chat/completions";
inline constexpr const char* WEBSITE = "example.test";

inline std::string transcription_reply(const std::string& text) { return nlohmann::json{{"text", text}}.dump(); }

inline std::string chat_reply(const std::string& content) {
    return nlohmann::json{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// What the chat request asked for: the model names which operation sent it (cleanup uses
// the fast model, translation the large one) and the user message is the text.
struct ChatCall {
    std::string model;
    std::string user_message;
};

inline ChatCall chat_call_of(const RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body);
    return {body.at("model").get<std::string>(), body.at("messages").at(1).at("content").get<std::string>()};
}

// A dictation run against a real loopback server standing in for Groq, with the real
// request code, a real preferences file and a fake notifier.
class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        service_settings.groq_api_url = server.base_url();
        service_settings.groq_timeout = std::chrono::seconds(10);
        // Cleanup echoes what it was sent, with a mark that shows it ran; translation fails
        // unless a test says otherwise.
        server.reply_with("POST", CHAT_PATH, [this](const RecordedRequest& request) {
            const ChatCall call = chat_call_of(request);
            if (call.model == FAST_CHAT_MODEL) {
                if (cleanup_reply) return CannedReply{200, chat_reply(*cleanup_reply)};
                return CannedReply{200, chat_reply(call.user_message)};
            }
            if (translation_reply) return CannedReply{200, chat_reply(*translation_reply)};
            return CannedReply{500, R"({"error":{"message":"translation is down"}})"};
        });
    }

    void set_transcript(const std::string& text) { server.reply("POST", TRANSCRIPTION_PATH, {200, transcription_reply(text)}); }

    std::shared_ptr<const GroqDirect> groq() const {
        return std::make_shared<GroqDirect>(service_settings, std::make_shared<CurlHttpClient>());
    }

    DictationPipeline pipeline() {
        auto context = std::make_shared<AppContext>([this] {
            ++context_lookups;
            return std::string("Thunderbird");
        });
        return DictationPipeline(groq(), context, preferences, WEBSITE, keeper, std::make_shared<Vocabulary>(vocabulary));
    }

    WorkerContext worker_context() const { return WorkerContext{events, settings, notifier}; }

    // Runs one dictation of a second of quiet noise on this thread; returns its output.
    std::string run() {
        const auto run_pipeline = pipeline();
        return capture_stdout([&] { run_pipeline._transcribe_async(worker_context(), AudioClip(16000, 0.01f)); });
    }

    std::vector<ControllerEvent> posted_events() const {
        std::vector<ControllerEvent> all;
        while (auto event = events->try_pop()) all.push_back(*event);
        return all;
    }

    // The texts handed to the main thread for pasting, leaving out the recovery events.
    std::vector<ControllerEvent> deliveries() const {
        std::vector<ControllerEvent> pasted;
        for (auto& event : posted_events()) {
            if (event.kind == ControllerEvent::Kind::deliver_dictation) pasted.push_back(std::move(event));
        }
        return pasted;
    }

    std::vector<ChatCall> chat_calls(const std::string& model) const {
        std::vector<ChatCall> calls;
        for (const auto& request : server.requests()) {
            if (request.path != CHAT_PATH) continue;
            auto call = chat_call_of(request);
            if (call.model == model) calls.push_back(std::move(call));
        }
        return calls;
    }

    void change_settings(const std::function<void(SettingsSnapshot&)>& change) { settings->update(change); }

    RecordingHttpServer server;
    ServiceSettings service_settings;
    ScratchDir storage;
    ScratchDir state;
    std::shared_ptr<ClipKeeper> keeper = std::make_shared<ClipKeeper>(state.path() / "kept-recordings");
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(storage.path());
    std::shared_ptr<VocabularyStore> vocabulary = std::make_shared<VocabularyStore>(storage.path() / "vocabulary.json");
    std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>(SettingsSnapshot{"gsk_test", std::nullopt, false, std::nullopt, {}});
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::optional<std::string> cleanup_reply;
    std::optional<std::string> translation_reply;
    std::atomic<int> context_lookups{0};
};

}  // namespace quillory::test
