/*
 * Runs the application against fakes and checks the outcome of spoken commands and menu actions. A
 * test usually sets the server's answers, builds the app, puts a selection or a copy error into
 * the fake text insertion, and then posts controller events or calls a menu runner directly. Work
 * that goes to a worker has to be waited for and its events drained before a result is pasted,
 * while outcomes settled on the calling thread are asserted at once. Results are read from the
 * pastes, the notifications and the requests the server recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/app/menu/menu_ids.h"
#include "core/app/quillory_app.h"
#include "fakes/fake_recorder.h"
#include "fakes/fake_text_insertion.h"
#include "fakes/virtual_clock.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Kind = ControllerEvent::Kind;
using Pastes = std::vector<std::pair<std::string, bool>>;

// The controller with the real command jobs: voice commands and the AI Commands menu go
// through detached workers and come back as events the main thread carries out.
class ControllerCommands : public CommandTest {
protected:
    // Puts the app together from the fakes; passing nullopt starts it without a Groq key.
    void build(std::optional<std::string> groq_key = std::string(GROQ_KEY)) {
        AppDependencies deps;
        deps.desktop = desktop;
        deps.system = system;
        deps.clock = std::make_shared<VirtualClock>();
        deps.make_recorder = [this](int, RecordingCompleteCallback on_complete, AudioLevelCallback on_level) {
            recorder = std::make_shared<FakeRecorder>(std::move(on_level));
            recorder->on_recording_complete = std::move(on_complete);
            return recorder;
        };
        deps.insertion = insertion;
        deps.stores.load_google_key = [] { return std::optional<std::string>(GOOGLE_KEY); };
        deps.resources_dir = storage.path();
        // Has to come before the next line, which moves deps, pipelines included, into the app.
        CommandPipeline::install(pipeline(), deps.pipelines);
        app = std::make_unique<QuilloryApp>(std::move(deps), std::move(groq_key), nullptr, nullptr, true);
    }
    // Takes the place of the main event loop: runs the posted work, then fires the 50 ms repeating
    // timers. An event put on the queue has no effect until this is called.
    void drain() {
        desktop->run_posted();
        desktop->fire_repeating(50ms);
    }
    void post_and_drain(Kind kind) {
        app->event_queue()->post(ControllerEvent::of(kind));
        drain();
    }
    // Waits for the worker's notification, then lets the main thread act on its events.
    void finish_job(std::size_t notifications) {
        // A timeout here leaves only this helper, not the test: the drain is skipped and the
        // test's later checks still run.
        ASSERT_TRUE(desktop->fake_notifier().wait_for(notifications));
        drain();
    }

    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTextInsertion> insertion = std::make_shared<FakeTextInsertion>();
    std::shared_ptr<FakeRecorder> recorder;
    // Declared last, so the app is destroyed before the fixture lets go of the fakes.
    std::unique_ptr<QuilloryApp> app;
};

TEST_F(ControllerCommands, TheSelectionIsCapturedOnceTheGestureEndsAndReplacedByTheResult) {
    set_transcript("make this more formal");
    answer_chat("professional tone", {200, chat_answer("Dear colleague, thank you.")});
    build();
    insertion->selection = "thx mate";

    post_and_drain(Kind::start_command_recording);
    EXPECT_EQ(insertion->selection_captures, 0) << "a copy chord now would go out with Shift and the hotkey held";

    // The copy happens on the main thread at the end of the gesture: the count is already 1 after
    // this drain, before the worker has been waited for.
    post_and_drain(Kind::stop_command_recording);
    EXPECT_EQ(insertion->selection_captures, 1);
    finish_job(1);

    EXPECT_EQ(insertion->pasted, (Pastes{{"Dear colleague, thank you.", false}}));
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Command Complete", "Dear colleague, thank you."}}));
    ASSERT_EQ(chats().size(), 1u);
    EXPECT_EQ(chats()[0].user_message, "thx mate");
}

// A failed copy does not cancel the spoken command: the error goes to standard output, the command
// runs on with no selection, and the user is told to highlight text. No chat request is made.
TEST_F(ControllerCommands, ARefusedSelectionCaptureLeavesTheCommandWithoutSelection) {
    set_transcript("fix the grammar");
    build();
    insertion->selection_error = "a modifier key is still held; no keystroke was sent";
    post_and_drain(Kind::start_command_recording);
    const std::string output = capture_stdout([&] { post_and_drain(Kind::stop_command_recording); });
    EXPECT_NE(output.find("a modifier key is still held"), std::string::npos) << output;
    finish_job(1);
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "No Text Selected",
                                                                     "Please highlight text before using voice command"}}));
    EXPECT_TRUE(chats().empty());
}

TEST_F(ControllerCommands, SpokenPastePastesTheClipboardOrSaysItIsEmpty) {
    set_transcript("paste");
    build();
    insertion->clipboard_text = "copied earlier";
    post_and_drain(Kind::start_command_recording);
    post_and_drain(Kind::stop_command_recording);
    ASSERT_TRUE(server_saw_transcription_within(10s));
    // A successful spoken paste shows no notification, so finish_job has nothing to wait on. This
    // polls instead, up to 200 rounds of 10 ms, about 2 s, draining each time because the paste is
    // made by the main thread.
    for (int i = 0; i < 200 && insertion->pasted.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        drain();
    }
    EXPECT_EQ(insertion->pasted, (Pastes{{"copied earlier", false}}));
    EXPECT_TRUE(desktop->notifications().empty());

    app->event_queue()->post(ControllerEvent::of(Kind::paste_clipboard));
    // Cleared after the event was posted but before the drain: the handler must look at the
    // clipboard when it runs, not when the event was queued. With nothing there, the list of
    // pastes stays at one entry.
    insertion->clipboard_text.clear();
    drain();
    EXPECT_EQ(insertion->pasted.size(), 1u);
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Nothing to Paste", "Clipboard is empty"}}));
}

TEST_F(ControllerCommands, MenuPresetRunsOnTheSelectionReadAtTheClick) {
    answer_chat("casual, friendly", {200, chat_answer("hey, thanks!")});
    build();
    insertion->selection = "Dear Sir, thank you.";
    // The runner copies the selection before it returns, so the count is 1 here without a drain;
    // only the rewriting goes through a worker and needs finish_job.
    app->_run_preset("casual");
    EXPECT_EQ(insertion->selection_captures, 1);
    finish_job(1);
    EXPECT_EQ(insertion->pasted, (Pastes{{"hey, thanks!", false}}));
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Applied: Casual", "hey, thanks!"}}));
}

// The selection is checked before the key: with both missing, the first runner reports the
// selection; once words are selected, the next two get as far as the missing key. The refusals are
// notified before the runners return, so nothing is waited for.
TEST_F(ControllerCommands, MenuRunnersStopBeforeAnyRequestWhenTheChecksFail) {
    build(std::nullopt);
    insertion->selection = "";
    app->_run_respond();
    insertion->selection = "some words";
    app->_run_preset("grammar");
    app->_run_youtube_summary();
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "No Text Selected", "Please highlight text first"},
                                         {"Quillory", "No API Key", "Please set your Groq API key in Settings"},
                                         {"Quillory", "No API Key", "Please set your Groq API key in Settings"}}));
    EXPECT_TRUE(server.requests().empty());
}

// Unlike the spoken path, which goes on without a selection, a menu action ends when the copy
// fails, and the reason is both shown to the user and printed.
TEST_F(ControllerCommands, AMenuActionWhoseCopyIsRefusedEndsInAnErrorNotification) {
    build();
    insertion->selection_error = "the X server refused a synthetic keystroke";
    const std::string output = capture_stdout([&] { app->_run_respond(); });
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Error", "the X server refused a synthetic keystroke"}}));
    EXPECT_NE(output.find("the X server refused a synthetic keystroke"), std::string::npos);
}

TEST_F(ControllerCommands, MenuReadAloudSpeaksWithoutAWorker) {
    build();
    insertion->selection = "Read me";
    app->_run_read_aloud();
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Read Aloud", "Speaking selected text..."}}));
    ASSERT_TRUE(speech_log->wait_for(1));
    const auto sent = requests_to(TTS_PATH);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body).at("input").at("text"), "Read me");
}

TEST_F(ControllerCommands, MenuVideoSummaryGetsTheTrimmedSelection) {
    build();
    insertion->selection = "  no video  \n";
    app->_run_youtube_summary();
    finish_job(1);
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "YouTube Error", "Invalid YouTube URL"}}));
    EXPECT_EQ(system->sounds(), (std::vector<std::string>{"system:Basso"}));
}

// "Add Selection to Vocabulary" in the status menu: the selection is copied at the click,
// and becomes a term or is refused with its reason.
struct MenuAddCase {
    const char* name;
    std::string selection;
    std::string selection_error;
    std::vector<std::string> stored;  // the terms afterwards
    Notification shown;
};

class MenuAddToVocabulary : public ControllerCommands, public testing::WithParamInterface<MenuAddCase> {};

TEST_P(MenuAddToVocabulary, CopiesTheSelectionAndAddsItOrSaysWhyNot) {
    // A term stored beforehand shows both that a refusal leaves the list alone and that a new term
    // goes in front of it.
    vocabulary->add_term("Kubernetes");
    build();
    insertion->selection = GetParam().selection;
    insertion->selection_error = GetParam().selection_error;
    const MenuItem* item = desktop->menu.find(menu_id::ADD_TO_VOCABULARY);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, "Add Selection to Vocabulary");
    ASSERT_TRUE(item->action);
    capture_stdout([&] { item->action(); });

    EXPECT_EQ(insertion->selection_captures, 1);
    std::vector<std::string> terms;
    for (const auto& entry : vocabulary->load()) terms.push_back(entry.term);
    EXPECT_EQ(terms, GetParam().stored);
    EXPECT_EQ(desktop->notifications(), std::vector<Notification>{GetParam().shown});
    EXPECT_TRUE(server.requests().empty());
}

// The length limit is 60 characters, so 61 is the shortest refused text. The two-line selection
// has only 13 characters and is refused for its line break alone. The name is stored without the
// spaces around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuAddToVocabulary,
    testing::Values(
        MenuAddCase{"AName", " Vineela ", "", {"Vineela", "Kubernetes"}, {"Quillory", "Added to Vocabulary", "Vineela"}},
        MenuAddCase{"TooLong", std::string(61, 'x'), "", {"Kubernetes"},
                    {"Quillory", "Not Added to Vocabulary",
                     "The selection is longer than 60 characters: select a word, a name or a short phrase"}},
        MenuAddCase{"TwoLines", "Vineela\nKumar", "", {"Kubernetes"},
                    {"Quillory", "Not Added to Vocabulary",
                     "The selection spans more than one line: select a word, a name or a short phrase"}},
        MenuAddCase{"NothingSelected", "", "", {"Kubernetes"}, {"Quillory", "No Text Selected", "Please highlight text first"}},
        MenuAddCase{"CopyRefused", "", "the X server refused a synthetic keystroke", {"Kubernetes"},
                    {"Quillory", "Error", "the X server refused a synthetic keystroke"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
