#include <gmock/gmock.h>

#include <thread>
#include <tuple>

#include "app_fixture.h"

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;

enum class State { idle, dictating, command, friendly };

const char* name_of(State state) {
    switch (state) {
        case State::idle: return "idle";
        case State::dictating: return "dictating";
        case State::command: return "command";
        case State::friendly: return "friendly";
    }
    return "?";
}

// The guard column: starts only when idle, stops only while recording, the rest always.
bool expected_to_act(Kind kind, State state) {
    switch (kind) {
        case Kind::start_recording:
        case Kind::start_command_recording:
        case Kind::start_friendly_recording: return state == State::idle;
        case Kind::stop_recording:
        case Kind::stop_command_recording:
        case Kind::stop_friendly_recording: return state != State::idle;
        default: return true;
    }
}

const std::vector<Kind> ALL_KINDS{
    Kind::start_recording,  Kind::stop_recording,   Kind::start_command_recording, Kind::stop_command_recording,
    Kind::start_friendly_recording, Kind::stop_friendly_recording, Kind::rebuild_snippets, Kind::paste_text,
    Kind::set_clipboard,    Kind::undo,             Kind::update_available,        Kind::update_started,
    Kind::update_failed,    Kind::quit_for_update,      Kind::paste_clipboard,  Kind::deliver_dictation,
    Kind::clip_kept,        Kind::retry_finished,
};

class EventTable : public AppFixture, public ::testing::WithParamInterface<std::tuple<Kind, State>> {
protected:
    void enter(State state) {
        switch (state) {
            case State::idle: break;
            case State::dictating: post_and_drain(Kind::start_recording); break;
            case State::command: post_and_drain(Kind::start_command_recording); break;
            case State::friendly: post_and_drain(Kind::start_friendly_recording); break;
        }
        ASSERT_EQ(app->is_recording(), state != State::idle);
    }

    ControllerEvent event_of(Kind kind) {
        switch (kind) {
            case Kind::paste_text: return ControllerEvent::paste("hello", true);
            case Kind::deliver_dictation: return ControllerEvent::deliver("dictated", true, "");
            case Kind::set_clipboard: return ControllerEvent::clipboard("copied");
            case Kind::update_available: return ControllerEvent::update_available_event("2.0.0", "https://x/p.pkg");
            case Kind::update_failed: return ControllerEvent::update_failed_event("disk full");
            default: return ControllerEvent::of(kind);
        }
    }

    // Whether the handler for `kind` ran since the counters below were taken.
    bool acted(Kind kind) {
        switch (kind) {
            case Kind::start_recording:
            case Kind::start_command_recording:
            case Kind::start_friendly_recording: return recorder->start_calls > starts_before;
            case Kind::stop_recording:
            case Kind::stop_command_recording:
            case Kind::stop_friendly_recording: return recorder->stop_calls > stops_before;
            case Kind::rebuild_snippets: return desktop->menu_updates > menu_updates_before;
            case Kind::paste_text: return insertion->pasted.size() == 1 && insertion->pasted[0].second;
            case Kind::set_clipboard: return insertion->clipboard == std::vector<std::string>{"copied"};
            case Kind::undo: return insertion->undos == 1;
            case Kind::paste_clipboard: {
                // The fake's clipboard is empty: the handler says so instead of pasting.
                const auto all = desktop->notifications();
                return insertion->pasted.empty() && !all.empty() &&
                       all.back() == Notification{"Quillory", "Nothing to Paste", "Clipboard is empty"};
            }
            case Kind::update_available: return app->update_version() == "2.0.0" && app->update_url() == "https://x/p.pkg";
            case Kind::update_started: return true;  // only retitles the update item
            case Kind::deliver_dictation:
                return insertion->pasted.size() == 1 && insertion->pasted[0].first == "dictated" &&
                       app->recovery().last_transcript().has_value();
            case Kind::clip_kept:
            case Kind::retry_finished: return true;  // only look at the kept recordings again
            case Kind::update_failed: {
                const auto all = desktop->notifications();
                return !all.empty() && all.back() == Notification{"Quillory", "Update Failed", "disk full"};
            }
            case Kind::quit_for_update: return desktop->quit_calls == 1;
        }
        return false;
    }

    int starts_before = 0;
    int stops_before = 0;
    int menu_updates_before = 0;
};

TEST_P(EventTable, GuardDecidesAndDroppedEventsAreNotKept) {
    const auto [kind, state] = GetParam();
    build();
    enter(state);
    starts_before = recorder->start_calls;
    stops_before = recorder->stop_calls;
    menu_updates_before = desktop->menu_updates;

    app->event_queue()->post(event_of(kind));
    drain();

    EXPECT_EQ(acted(kind), expected_to_act(kind, state));
    EXPECT_TRUE(app->event_queue()->empty());

    if (!expected_to_act(kind, state)) {
        // A dropped event is gone: moving to a state where it would pass does not revive it.
        if (state == State::idle) {
            post_and_drain(Kind::start_recording);
        } else {
            post_and_drain(Kind::stop_recording);
        }
        const int starts = recorder->start_calls;
        const int stops = recorder->stop_calls;
        drain();
        EXPECT_EQ(recorder->start_calls, starts);
        EXPECT_EQ(recorder->stop_calls, stops);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindInEveryState, EventTable,
    ::testing::Combine(::testing::ValuesIn(ALL_KINDS),
                       ::testing::Values(State::idle, State::dictating, State::command, State::friendly)),
    [](const auto& param_info) {
        return std::string(to_string(std::get<0>(param_info.param))) + "_when_" + name_of(std::get<1>(param_info.param));
    });

class Recording : public AppFixture {};

TEST_F(Recording, PressAndReleaseInOneDrainStillDeliverTheClip) {
    add_all_assets();
    build();
    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();

    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "dictation");
    EXPECT_EQ(jobs[0].samples, 16000u);
    EXPECT_FALSE(app->is_recording());
    EXPECT_EQ(system->sounds(), (std::vector<std::string>{asset("sound_start.mp3").string(), asset("sound_stop.mp3").string()}));
}

TEST_F(Recording, MenuStopDuringVoiceCommandRunsTheCommandPipeline) {
    insertion->selection = "selected words";
    build();
    post_and_drain(Kind::start_command_recording);
    ASSERT_TRUE(app->is_command_mode());

    // The menu item's action, as the desktop would call it.
    const auto* item = desktop->menu.find("record");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->action);
    item->action();
    drain();

    auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "command");
    EXPECT_EQ(jobs[0].selection, "selected words");
    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(app->is_command_mode());
    EXPECT_EQ(system->sounds().back(), "system:Pop");

    // The next plain recording goes to dictation again.
    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();
    jobs = pipelines->wait_for(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].pipeline, "dictation");
}

TEST_F(Recording, FriendlyStopUsesTheFriendlyPipelineAndClearsTheMode) {
    build();
    post(Kind::start_friendly_recording);
    post(Kind::stop_friendly_recording);
    drain();
    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "friendly");
    EXPECT_FALSE(app->is_friendly_mode());
    EXPECT_GE(listener->resets, 1);
}

// A release that never comes (a desktop's lost Deactivated): the recording ends at the
// maximum length, in its own mode, as the release would have ended it.
TEST_F(Recording, ARecordingWhoseReleaseNeverComesEndsAtTheMaximumLength) {
    customize = [](AppDependencies& deps) { deps.max_recording_seconds = 3; };
    build();
    post_and_drain(Kind::start_command_recording);
    desktop->advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(app->is_recording());
    desktop->advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(app->is_recording());
    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pipeline, "command");
    EXPECT_GE(listener->resets, 1) << "the listener forgets the press, so the next one counts";

    // A recording released in time leaves nothing running that could stop the next one.
    post_and_drain(Kind::start_recording);
    desktop->advance(std::chrono::milliseconds(2000));
    post_and_drain(Kind::stop_recording);
    post_and_drain(Kind::start_recording);
    desktop->advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(app->is_recording()) << "the first recording's limit was cancelled with it";
    desktop->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(app->is_recording());
}

TEST_F(Recording, EmptyClipStartsNoWorker) {
    build();
    recorder->next_clip.clear();
    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();
    EXPECT_FALSE(app->is_recording());
    EXPECT_EQ(pipelines->wait_for(0).size(), 0u);
}

TEST_F(Recording, SecondStartWhileDictatingIsDroppedAndDictationGoesOn) {
    build();
    post(Kind::start_recording);
    post(Kind::start_command_recording);
    post(Kind::start_recording);
    drain();
    EXPECT_EQ(recorder->start_calls, 1);
    EXPECT_TRUE(app->is_recording());
    EXPECT_FALSE(app->is_command_mode());
    EXPECT_EQ(insertion->selection_captures, 0);
}

TEST_F(Recording, EventsPostedDuringADrainAreHandledInThatDrain) {
    build();
    insertion->on_paste = [this] { app->event_queue()->post(ControllerEvent::clipboard("from the handler")); };
    app->event_queue()->post(ControllerEvent::paste("first", false));
    drain();
    EXPECT_EQ(insertion->clipboard, std::vector<std::string>{"from the handler"});
    EXPECT_TRUE(app->event_queue()->empty());
}

// Idle, nothing wakes the main thread: the 50 ms drain timer runs only while events wait.
TEST_F(Recording, DrainTimerRunsEvery50msOnlyWhileEventsWait) {
    build();
    EXPECT_EQ(recorder->listen_calls, 1);
    EXPECT_EQ(recorder_silence_ms, 1500);
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 0u);

    post(Kind::start_recording);
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 1u);
    post(Kind::stop_recording);  // the timer already runs: no second one
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 1u);
    drain();
    EXPECT_FALSE(app->is_recording());
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 0u);

    post(Kind::start_recording);
    app.reset();
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 0u);
}

// An event posted from another thread starts the drain through the main thread, never from
// the posting thread itself.
TEST_F(Recording, AnEventFromAnotherThreadStartsTheDrainOnTheMainThread) {
    build();
    std::thread([this] { app->start_recording(); }).join();
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 0u);
    ASSERT_EQ(desktop->posted.size(), 1u);
    drain();
    EXPECT_TRUE(app->is_recording());
    EXPECT_EQ(desktop->live_timer_count(std::chrono::milliseconds(50), true), 0u);
}

TEST_F(Recording, AudioLevelReachesTheOverlayOnlyWhileVisible) {
    build();
    recorder->on_audio_level(0.3f);  // idle: overlay hidden
    post_and_drain(Kind::start_recording);
    recorder->on_audio_level(0.5f);
    app->_on_audio_level(0.7);
    post_and_drain(Kind::stop_recording);
    recorder->on_audio_level(0.9f);
    EXPECT_EQ(overlay->recorded_levels(), (std::vector<double>{0.5, 0.7}));
}

TEST_F(Recording, WorkersSeeTheKeySavedInSettings) {
    build(std::nullopt);
    post_and_drain(Kind::start_recording);  // no key: opens the settings window
    ASSERT_EQ(settings_opened, 1);
    ASSERT_TRUE(save_keys);
    save_keys("gsk_new", "");
    EXPECT_EQ(saved_groq_keys, std::vector<std::string>{"gsk_new"});
    EXPECT_EQ(app->google_key(), "google_test");  // an empty field keeps the key in use

    post(Kind::start_recording);
    post(Kind::stop_recording);
    drain();
    const auto jobs = pipelines->wait_for(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].groq_key, "gsk_new");
}

TEST_F(Recording, AKeyTheStoreRefusesIsReportedAndStillUsedThisSession) {
    build(std::nullopt);
    store_accepts_keys = false;
    app->_open_settings();
    ASSERT_TRUE(save_keys);
    save_keys("gsk_unstored", "");
    const auto shown = desktop->notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].subtitle, "Key Not Saved");
    EXPECT_THAT(shown[0].message, ::testing::HasSubstr("Groq key could not be stored"));
    EXPECT_EQ(app->groq_key(), "gsk_unstored");

    store_accepts_keys = true;
    save_keys("gsk_stored", "");
    EXPECT_EQ(desktop->notifications().size(), 1u);  // a stored key says nothing
}

}  // namespace
}  // namespace quillory::test
