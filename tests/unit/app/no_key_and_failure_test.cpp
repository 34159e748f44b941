/*
 * Drives the controller through its event queue, with fakes for recorder, desktop, system and text
 * insertion, and checks what the user is shown when there is no key or when a handler throws.
 * Tests post events and then drain, and the events are handled in posting order. Failures are
 * injected through hooks on the fakes, such as fail_on_start or on_paste, and often another event
 * is queued behind the failing one to show that one exception does not end the drain. Where
 * notifications are checked, the whole list is compared, so an extra or missing message fails too.
 */
#include <stdexcept>

#include "app_fixture.h"

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;

class NoKey : public AppFixture, public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(NoKey, DictationNotifiesAndOpensSettingsOncePerPress) {
    build(GetParam());
    for (int press = 1; press <= 2; ++press) {
        post(Kind::start_recording);
        post(Kind::stop_recording);  // the release that follows is dropped
        drain();
        // Reads 1 after the first press and 2 after the second, so no flag set by the first
        // refusal may silence the next.
        EXPECT_EQ(settings_opened, press);
    }
    // The stop count stays at zero too: a release with no recording behind it must not reach the
    // recorder.
    EXPECT_EQ(recorder->start_calls, 0);
    EXPECT_EQ(recorder->stop_calls, 0);
    EXPECT_FALSE(app->is_recording());
    const Notification expected{"Quillory", "No API Key", "Please set your Groq API key in Settings"};
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{expected, expected}));
    EXPECT_TRUE(system->sounds().empty());
    EXPECT_TRUE(desktop->alerts.empty());
}

TEST_P(NoKey, CommandAndFriendlyStartsShowTheAlert) {
    build(GetParam());
    post_and_drain(Kind::start_command_recording);
    post_and_drain(Kind::start_friendly_recording);
    const std::pair<std::string, std::string> expected{"No API Key", "Please set your Groq API key in Settings."};
    EXPECT_EQ(desktop->alerts, (std::vector<std::pair<std::string, std::string>>{expected, expected}));
    EXPECT_EQ(recorder->start_calls, 0);
    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(app->is_command_mode());
    EXPECT_FALSE(app->is_friendly_mode());
    EXPECT_EQ(insertion->selection_captures, 0);
    EXPECT_EQ(settings_opened, 0);
    EXPECT_TRUE(desktop->notifications().empty());
}

// The name lambda tests whether the optional holds a value, not what the string contains, so
// std::nullopt gives absent_key and the empty string gives empty_key.
INSTANTIATE_TEST_SUITE_P(AbsentOrEmpty, NoKey, ::testing::Values(std::nullopt, std::optional<std::string>("")),
                         [](const auto& param_info) { return param_info.param ? "empty_key" : "absent_key"; });

class HandlerFailure : public AppFixture {};

TEST_F(HandlerFailure, FailedStartLeavesTheAppIdleAndTheDrainGoesOn) {
    add_all_assets();
    build();
    recorder->fail_on_start = [] { throw std::runtime_error("Error opening InputStream"); };
    post(Kind::start_command_recording);
    // Queued behind the failing start: it is pasted only if the exception is caught per event and
    // not around the whole drain.
    app->event_queue()->post(ControllerEvent::paste("still pasted", false));
    drain();

    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(app->is_command_mode());
    EXPECT_FALSE(overlay->is_visible());
    EXPECT_EQ(desktop->status.image, asset("icon_white.png"));
    EXPECT_EQ(record_title(), "Start Recording  (\U0001F310 Globe)");
    EXPECT_EQ(insertion->pasted.size(), 1u);
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Error", "Error opening InputStream"}}));

    // The controller is usable again, and dictation goes to the dictation pipeline.
    recorder->fail_on_start = nullptr;
    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();
    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "dictation");
}

TEST_F(HandlerFailure, MicrophoneReopenFailureAfterStopKeepsTheClipAndEndsIdle) {
    build();
    // This hook throws once the clip has been handed over, so the test expects both one friendly
    // job and one error notification.
    recorder->fail_after_delivery = [] { throw std::runtime_error("No input audio device found"); };
    post(Kind::start_friendly_recording);
    post(Kind::stop_friendly_recording);
    drain();

    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "friendly");
    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(app->is_friendly_mode());
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Error", "No input audio device found"}}));

    // Handing the dictation callback back, which the failure skipped, is made good: the next clip is dictation.
    recorder->fail_after_delivery = nullptr;
    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();
    // Job 0 is the friendly clip from above, so the dictation clip has index 1; at() throws if it
    // never came.
    EXPECT_EQ(pipelines->wait_for(2).at(1).pipeline, "dictation");
}

TEST_F(HandlerFailure, FailedPasteIsReportedToTheUser) {
    build();
    insertion->on_paste = [] { throw std::runtime_error("no display"); };
    app->event_queue()->post(ControllerEvent::paste("text", true));
    app->event_queue()->post(ControllerEvent::of(Kind::undo));
    drain();
    EXPECT_EQ(insertion->undos, 1);
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Error", "no display"}}));
}

// A paste whose keystroke was refused left its text on the clipboard: the user hears where
// it is, not "Error", whether it came from a voice command or a dictation.
struct RefusedPasteCase {
    const char* name;
    ControllerEvent event;
};

class RefusedPaste : public AppFixture, public ::testing::WithParamInterface<RefusedPasteCase> {};

TEST_P(RefusedPaste, SaysTheTextIsOnTheClipboard) {
    build();
    insertion->on_paste = [] {
        // This text gives the technical reason and must not reach the user; the expected
        // notification carries the standard wording.
        throw TextLeftOnClipboard("the Shift_L key was still held, so no keystroke was sent");
    };
    app->event_queue()->post(GetParam().event);
    app->event_queue()->post(ControllerEvent::of(Kind::undo));
    drain();
    EXPECT_EQ(insertion->undos, 1) << "the drain goes on";
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Not Pasted", "Copied to clipboard. Paste where you want it."}}));
}

// Both event kinds end in on_paste, one through paste and one through deliver, so the clipboard
// message has to hold on either path.
INSTANTIATE_TEST_SUITE_P(
    Events, RefusedPaste,
    ::testing::Values(RefusedPasteCase{"VoiceCommandResult", ControllerEvent::paste("Better wording.", false)},
                      RefusedPasteCase{"Dictation", ControllerEvent::deliver("we meet at noon", true, "")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(HandlerFailure, ConstructionFailsWhenTheMicrophoneCannotOpen) {
    AppDependencies deps;
    deps.desktop = desktop;
    deps.system = system;
    deps.clock = clock;
    deps.resources_dir = resources;
    deps.make_recorder = [](int, RecordingCompleteCallback, AudioLevelCallback) -> std::shared_ptr<Recorder> {
        auto broken = std::make_shared<FakeRecorder>();
        // Making the recorder succeeds and only listening throws, so the exception appears only if
        // the constructor itself starts listening.
        broken->fail_on_listen = [] { throw std::runtime_error("No input audio device found"); };
        return broken;
    };
    // No controller exists yet to report the problem, so the exception has to leave the
    // constructor for the caller to handle.
    EXPECT_THROW(QuilloryApp(std::move(deps), "key", nullptr, nullptr, true), std::runtime_error);
}

// A keyboard with its own words for the user (no keystrokes on this desktop) is heard in them.
TEST_F(HandlerFailure, ATextLeftOnTheClipboardWithItsOwnWordsIsToldInThem) {
    build();
    // The second argument is the wording for the user and replaces the standard notification body;
    // the title stays Not Pasted.
    insertion->on_paste = [] { throw TextLeftOnClipboard("no keystrokes here", "Copied \u2014 press Ctrl+V"); };
    app->event_queue()->post(ControllerEvent::paste("text", true));
    drain();
    EXPECT_EQ(desktop->notifications(), (std::vector<Notification>{{"Quillory", "Not Pasted", "Copied \u2014 press Ctrl+V"}}));
}

}  // namespace
}  // namespace quillory::test
