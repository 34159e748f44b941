/*
 * Drives the application object from key press to paste, with fakes for the desktop, the recorder
 * and the text insertion, and a recording HTTP server in place of the transcription service. A
 * test sets the replies and the fixture's flags, calls build(), then starts and stops a recording.
 * The pipeline works on a real thread, so tests wait for its notification or poll the server.
 * drain() plays the main loop: a finished text reaches the insertion fake only when the test
 * drains after that wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/app/quillory_app.h"
#include "fakes/fake_recorder.h"
#include "fakes/fake_system_services.h"
#include "fakes/fake_text_insertion.h"
#include "fakes/virtual_clock.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

// The controller with the real pipeline as its dictation job: a finished recording goes
// through a detached worker and comes back as a paste the main thread carries out.
class ControllerDictation : public PipelineTest {
protected:
    // Reads warm_up and in_parts once, so a test must set them before this call; a hook whose flag
    // is false is left unset.
    void build() {
        AppDependencies deps;
        deps.desktop = desktop;
        deps.system = std::make_shared<FakeSystemServices>();
        deps.clock = std::make_shared<VirtualClock>();
        // Keeps the app's recorder in the fixture too, so a test can set its next clip or cut it.
        // The long dictation test uses it straight after build(), which needs the app to call this
        // factory while it is being constructed.
        deps.make_recorder = [this](int, RecordingCompleteCallback on_complete, AudioLevelCallback on_level) {
            recorder = std::make_shared<FakeRecorder>(std::move(on_level));
            recorder->on_recording_complete = std::move(on_complete);
            return recorder;
        };
        deps.insertion = insertion;
        deps.stores.load_snippets = [this] { return stored_snippets; };
        deps.resources_dir = storage.path();
        auto context = std::make_shared<AppContext>([] { return std::string("kitty"); });
        auto pipeline = std::make_shared<DictationPipeline>(groq(), context, preferences, WEBSITE);
        deps.pipelines.transcribe_async = DictationPipeline::hook(pipeline);
        if (in_parts) deps.pipelines.transcribe_in_parts_async = DictationPipeline::parts_hook(pipeline);
        // groq() is called once, at build time, and the hook keeps the result. The worker context
        // goes unused, since warming up takes nothing from the run.
        if (warm_up) deps.pipelines.warm_up_async = [service = groq()](const WorkerContext&) { service->warm_up(); };
        app = std::make_unique<QuilloryApp>(std::move(deps), std::string("gsk_controller"), nullptr, nullptr, true);
    }
    // Posted work runs before the 50 ms timers fire, so a timer callback sees what that work
    // changed.
    void drain() {
        desktop->run_posted();
        desktop->fire_repeating(std::chrono::milliseconds(50));
    }

    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTextInsertion> insertion = std::make_shared<FakeTextInsertion>();
    std::shared_ptr<FakeRecorder> recorder;
    std::vector<Snippet> stored_snippets;
    bool warm_up = false;
    bool in_parts = false;
    // Declared last so that it is destroyed first, while the recorder, the snippets and the fakes
    // reached through its callbacks still exist.
    std::unique_ptr<QuilloryApp> app;
};

TEST_F(ControllerDictation, PressingTheKeyReadiesTheServiceConnectionWithoutTheKeyBeforeTheRelease) {
    set_transcript("we meet at noon");
    warm_up = true;
    build();
    app->start_recording();
    drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The request comes from another thread, so the server is polled; the deadline turns a missing
    // request into a failed assertion below instead of a hang.
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto warming = server.requests();
    ASSERT_EQ(warming.size(), 1u) << "the key is still held";
    EXPECT_EQ(warming[0].method, "HEAD");
    EXPECT_EQ(warming[0].path, "/");
    EXPECT_EQ(warming[0].headers.count("authorization"), 0u);

    app->stop_recording();
    drain();
    ASSERT_TRUE(desktop->fake_notifier().wait_for(1));
    const auto requests = server.requests();
    // The upload follows the HEAD request, hence index 1. The count is a lower bound because
    // cleanup starts switched on and can add a chat call.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, TRANSCRIPTION_PATH);
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer gsk_controller");
}

TEST_F(ControllerDictation, ReleasedRecordingIsPastedOnTheMainThreadWithTheControllersKey) {
    set_transcript("we meet at noon");
    cleanup_reply = "We meet at noon.";
    build();
    app->start_recording();
    drain();
    app->stop_recording();
    drain();

    ASSERT_TRUE(desktop->fake_notifier().wait_for(1));
    EXPECT_TRUE(insertion->pasted.empty());  // nothing is pasted off the main thread
    drain();
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"We meet at noon.", true}}));
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Transcribed", "We meet at noon."}}));
    // With warm_up off there is no keyless HEAD request, so each request must carry the key given
    // to the app in build(); at() throws if the header is absent.
    for (const auto& request : server.requests()) EXPECT_EQ(request.headers.at("authorization"), "Bearer gsk_controller");
}

// The uploads' `prompt` fields, in order (empty: none).
std::vector<std::string> transcription_prompts(const RecordingHttpServer& server) {
    std::vector<std::string> prompts;
    for (const auto& request : server.requests()) {
        if (request.path != TRANSCRIPTION_PATH) continue;
        // Added before the parts are searched, so an upload without a prompt still counts as one
        // entry. The polling loop below relies on this to count uploads.
        prompts.emplace_back();
        for (const auto& part : request.parts) {
            if (part.name == "prompt") prompts.back() = part.content;
        }
    }
    return prompts;
}

TEST_F(ControllerDictation, ALongDictationSendsItsPartsWhileTheKeyIsHeldAndPastesTheJoinedText) {
    std::vector<std::string> answers = {"First part,", "and the rest."};
    server.reply_with("POST", TRANSCRIPTION_PATH, [&answers](const RecordedRequest&) {
        std::string text = answers.empty() ? std::string() : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return CannedReply{200, transcription_reply(text)};
    });
    in_parts = true;
    build();
    // 25 s at 16000 samples a second. The cut at 21 s sends 336000 samples early and leaves 4 s
    // for the release.
    recorder->next_clip = AudioClip(25 * 16000, 0.25f);
    app->start_recording();
    drain();
    ASSERT_TRUE(recorder->cutting);
    recorder->cut_at(21 * 16000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (transcription_prompts(server).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(transcription_prompts(server).size(), 1u) << "the first part goes while the key is held";

    app->stop_recording();
    drain();
    ASSERT_TRUE(desktop->fake_notifier().wait_for(1));
    drain();
    // Cleanup is on here, but with cleanup_reply unset the fixture echoes the text, so the paste
    // shows the joined parts unchanged.
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"First part, and the rest.", true}}));
    EXPECT_EQ(transcription_prompts(server), (std::vector<std::string>{"", "First part,"}));

    // A voice command is never cut: it goes whole at the release.
    app->start_command_recording();
    drain();
    EXPECT_FALSE(recorder->cutting);
}

TEST_F(ControllerDictation, ToggleCleanupFlipsTheSettingAndTheCheckMark) {
    build();
    ASSERT_TRUE(app->cleanup_enabled());  // every start begins with cleanup on
    ASSERT_NE(desktop->menu.find("cleanup"), nullptr);
    EXPECT_TRUE(desktop->menu.find("cleanup")->checked);
    app->toggle_cleanup();
    EXPECT_FALSE(app->cleanup_enabled());
    EXPECT_FALSE(desktop->menu.find("cleanup")->checked);
    app->toggle_cleanup();
    EXPECT_TRUE(app->cleanup_enabled());
    EXPECT_TRUE(desktop->menu.find("cleanup")->checked);
}

TEST_F(ControllerDictation, CleanupTurnedOffInTheMenuSkipsCleanupForTheNextRun) {
    set_transcript("um raw words here");
    // This reply would show up in the paste if cleanup ran in spite of the toggle.
    cleanup_reply = "never used";
    build();
    app->toggle_cleanup();
    app->start_recording();
    drain();
    app->stop_recording();
    drain();
    ASSERT_TRUE(desktop->fake_notifier().wait_for(1));
    drain();
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"um raw words here", true}}));
    EXPECT_TRUE(chat_calls(std::string(FAST_CHAT_MODEL)).empty());
}

TEST_F(ControllerDictation, SnippetCheckUsesTheStoredSnippets) {
    // Both triggers occur in the phrase checked below, so the stored order decides: "Sign Off"
    // comes first and wins over "sign".
    stored_snippets = {Snippet{"1", "Sign Off", "Kind regards"}, Snippet{"2", "sign", "Ann"}};
    build();
    EXPECT_EQ(app->_check_snippet_trigger("  Please SIGN OFF."), "Kind regards");
    EXPECT_EQ(app->_check_snippet_trigger("nothing here"), std::nullopt);
}

}  // namespace
}  // namespace quillory::test
