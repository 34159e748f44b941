// The three microphone modes through the controller: when the stream opens and closes,
// whether a recording has its pre-roll, the idle release on virtual time, and the presses
// that meet a closing or missing microphone.
#include <gmock/gmock.h>

#include <sstream>
#include <stdexcept>

#include "app_fixture.h"
#include "core/app/menu/menu_ids.h"
#include "core/audio/audio_input.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// The controller's clock reads the fake desktop's virtual time, so the idle timer and the
// moment the policy compares it with are one and the same.
class DesktopClock final : public Clock {
public:
    explicit DesktopClock(std::shared_ptr<FakeDesktop> desktop) : _desktop(std::move(desktop)) {}
    time_point now() const override { return time_point(std::chrono::hours(1)) + _desktop->now(); }
    void sleep_for(duration) override {}

private:
    std::shared_ptr<FakeDesktop> _desktop;
};

class MicrophoneModes : public AppFixture {
protected:
    void build_in(MicrophoneMode mode, std::optional<std::string> key = std::string("gsk_test")) {
        customize = [this, mode](AppDependencies& deps) {
            deps.clock = std::make_shared<DesktopClock>(desktop);
            deps.microphone.get_mode = [mode] { return mode; };
            deps.microphone.set_mode = [this](MicrophoneMode chosen) { stored_modes.push_back(chosen); };
            deps.microphone.idle_release = [] { return std::chrono::seconds(300); };
        };
        build(std::move(key));
    }

    // The hotkey's press as the listener makes it: the entry point, then what it asked of the
    // main thread, then the 50 ms drain.
    void press() {
        app->start_recording();
        drain();
    }
    void release() {
        app->stop_recording();
        drain();
    }

    // Runs a script of space-separated steps and returns the stream's state after start-up and
    // after each step: "O" open, "C" closed.
    std::string run(const std::string& script) {
        std::string states = recorder->is_listening() ? "O" : "C";
        std::istringstream steps(script);
        for (std::string step; steps >> step;) {
            if (step == "press") {
                press();
            } else if (step == "release") {
                release();
            } else if (step.starts_with("wait:")) {
                desktop->advance(std::chrono::seconds(std::stoi(step.substr(5))));
            } else if (step.starts_with("mode:")) {
                app->_set_microphone_mode(*parse_microphone_mode(step.substr(5)));
            } else {
                throw std::invalid_argument("unknown step " + step);
            }
            states += recorder->is_listening() ? " O" : " C";
        }
        return states;
    }

    // "+" for each recording that began with a pre-roll, "-" for one that began at its first sample.
    std::string pre_rolls() const {
        std::string marks;
        for (const bool rolled : recorder->pre_roll) marks += rolled ? '+' : '-';
        return marks;
    }

    std::vector<MicrophoneMode> stored_modes;
};

struct ModeCase {
    std::string name;
    MicrophoneMode mode;
    std::string script;
    std::string states;     // at start-up, then after each step
    std::string pre_rolls;  // per recording
};

class ModeTable : public MicrophoneModes, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTable, StreamAndPreRollFollowTheMode) {
    const auto& c = GetParam();
    build_in(c.mode);
    EXPECT_EQ(run(c.script), c.states) << c.script;
    EXPECT_EQ(pre_rolls(), c.pre_rolls);
    EXPECT_EQ(pipelines->wait_for(c.pre_rolls.size()).size(), c.pre_rolls.size()) << "every recording is dictated";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTable,
    ::testing::Values(
        // Open from start to exit, reopened by each stop: every recording has its pre-roll.
        ModeCase{"KeepReady", MicrophoneMode::keep_ready, "press release wait:600 press release", "O O O O O O", "++"},
        // Nothing open while idle; the stream opens at the press and closes at the stop.
        ModeCase{"ReleaseWhenIdle", MicrophoneMode::release_when_idle, "press release wait:600 press release",
                 "C O C C O C", "--"},
        // Opened by the first press, kept for 300 s after the last recording, then released;
        // the next press opens it again without a pre-roll, the one after has it.
        ModeCase{"AdaptiveReleasesAfterTheIdleTime", MicrophoneMode::adaptive,
                 "press release wait:299 wait:1 press release press release wait:300", "C O O O C O O O O C", "--+"},
        // Each recording starts the idle time again.
        ModeCase{"AdaptiveTimerRestartsWithEachRecording", MicrophoneMode::adaptive,
                 "press release wait:200 press release wait:200 wait:100", "C O O O O O O C", "-+"},
        // Choosing a mode applies it at once, except that a running recording keeps its stream.
        ModeCase{"ChosenModesApplyAtOnce", MicrophoneMode::keep_ready,
                 "mode:release_when_idle mode:keep_ready mode:adaptive wait:300 press mode:release_when_idle release",
                 "O C O O C O O C", "-"},
        ModeCase{"AdaptiveChosenDuringARecordingCountsFromItsEnd", MicrophoneMode::release_when_idle,
                 "press mode:adaptive release wait:299 press release wait:300", "C O O O O O O C", "-+"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(MicrophoneModes, ThePressOpensTheStreamBeforeTheDrainStartsTheRecording) {
    build_in(MicrophoneMode::release_when_idle);
    desktop->advance(7s);
    app->start_recording();
    desktop->run_posted();  // what the press asked of the main thread, before any drain tick

    EXPECT_TRUE(recorder->is_listening());
    EXPECT_FALSE(app->is_recording());
    EXPECT_TRUE(system->sounds().empty());
    ASSERT_EQ(recorder->press_opens.size(), 1u);
    EXPECT_EQ(recorder->press_opens[0], Clock::time_point(std::chrono::hours(1)) + 7s);

    desktop->fire_repeating(50ms);
    EXPECT_TRUE(app->is_recording());
    EXPECT_EQ(recorder->opens, 1) << "the recording's start uses the stream the press opened";
}

TEST_F(MicrophoneModes, APressWithoutAKeyOpensNothing) {
    build_in(MicrophoneMode::release_when_idle, std::nullopt);
    press();
    EXPECT_FALSE(recorder->is_listening());
    EXPECT_EQ(recorder->opens, 0);
    EXPECT_EQ(settings_opened, 1);
}

// The idle release is closing the stream when the user presses again (the listener thread
// posts meanwhile): the press is kept, and the stream opens again for it.
TEST_F(MicrophoneModes, APressDuringTheReleaseOpensTheStreamAgain) {
    build_in(MicrophoneMode::adaptive);
    press();
    release();
    recorder->on_stop_listening = [this] { app->start_recording(); };
    desktop->advance(300s);
    EXPECT_EQ(recorder->closes, 2) << "the stop's close and the release's";
    recorder->on_stop_listening = nullptr;

    drain();
    EXPECT_TRUE(app->is_recording());
    EXPECT_TRUE(recorder->is_listening());
    EXPECT_EQ(pre_rolls(), "--");
    release();
    EXPECT_TRUE(recorder->is_listening()) << "kept after the recording, as adaptive does";
}

// A press that arrives while the release timer is due but before it has run: the press
// comes first on the main thread, so the release no longer happens.
TEST_F(MicrophoneModes, APressNoticedBeforeADueReleaseCancelsIt) {
    build_in(MicrophoneMode::adaptive);
    press();
    release();
    desktop->advance(300s - 20ms);
    app->start_recording();
    desktop->run_posted();  // the press noticed; its start is drained 50 ms later
    desktop->advance(30ms);  // the release falls due meanwhile
    EXPECT_TRUE(recorder->is_listening());
    EXPECT_FALSE(app->is_recording());
    desktop->advance(20ms);  // the drain tick
    EXPECT_TRUE(app->is_recording());
    EXPECT_EQ(pre_rolls(), "-+");
}

TEST_F(MicrophoneModes, AMicrophoneThatCannotOpenAtThePressEndsInAnErrorAndIdle) {
    build_in(MicrophoneMode::release_when_idle);
    recorder->fail_on_listen = [] { throw AudioError("No input audio device found"); };
    press();
    EXPECT_FALSE(app->is_recording());
    EXPECT_FALSE(recorder->is_listening());
    EXPECT_EQ(desktop->notifications(),
              (std::vector<Notification>{{"Quillory", "Error", "No input audio device found"}}));
    EXPECT_EQ(recorder->start_calls, 0);

    // The device is back: the next press records.
    recorder->fail_on_listen = nullptr;
    release();  // dropped: nothing runs
    press();
    EXPECT_TRUE(app->is_recording());
    release();
    EXPECT_EQ(pipelines->wait_for(1).size(), 1u);
}

// A stream that opened but never delivered a sample gives no clip at all.
TEST_F(MicrophoneModes, ARecordingWithoutASampleSaysTheMicrophoneIsSilent) {
    build_in(MicrophoneMode::release_when_idle);
    recorder->next_clip.clear();
    press();
    release();
    ASSERT_EQ(desktop->notifications().size(), 1u);
    EXPECT_EQ(desktop->notifications()[0].subtitle, "Microphone is silent");
    EXPECT_FALSE(app->is_recording());
}

TEST_F(MicrophoneModes, TheSubmenuShowsTheStoredModeAndStoresTheChoice) {
    build_in(MicrophoneMode::adaptive);
    const auto* submenu = desktop->menu.find(menu_id::MICROPHONE);
    ASSERT_NE(submenu, nullptr);
    std::vector<std::pair<std::string, bool>> shown;
    for (const auto& item : submenu->children) shown.emplace_back(item.title, item.checked);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{
                         {"Always Ready (catches the second before you press)", false},
                         {"Open Only While Recording", false},
                         {"Ready While You Dictate", true}}));

    desktop->menu.find(menu_id::microphone_mode("release_when_idle"))->action();
    EXPECT_EQ(stored_modes, std::vector<MicrophoneMode>{MicrophoneMode::release_when_idle});
    EXPECT_TRUE(desktop->menu.find(menu_id::microphone_mode("release_when_idle"))->checked);
    EXPECT_FALSE(desktop->menu.find(menu_id::microphone_mode("adaptive"))->checked);
    EXPECT_EQ(app->microphone_mode(), MicrophoneMode::release_when_idle);
}

}  // namespace
}  // namespace quillory::test
