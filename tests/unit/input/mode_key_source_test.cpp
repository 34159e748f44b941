// Mode events (desktop shortcuts, control commands) go through the real listeners' state
// machines: the translation is fed to a started listener, on virtual time.
#include "core/input/mode_key_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/input/make_listener.h"
#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

// How long a press without a release goes on counting as held. In the table a repeat after 60 s is
// swallowed, while one after 121 s is sent as a new press.
constexpr auto CAP = 120s;

// A mode_event step uses event, a wait step uses ms, and a reset step uses neither.
struct Step {
    enum class Kind { mode_event, wait, reset };
    Kind kind;
    ModeEvent event{};
    std::chrono::milliseconds ms{0};
};

Step press(HotkeyMode mode) { return {Step::Kind::mode_event, {mode, ModeEvent::Action::press}}; }
Step release(HotkeyMode mode) { return {Step::Kind::mode_event, {mode, ModeEvent::Action::release}}; }
Step toggle(HotkeyMode mode) { return {Step::Kind::mode_event, {mode, ModeEvent::Action::toggle}}; }
Step wait(std::chrono::milliseconds ms) { return {Step::Kind::wait, {}, ms}; }
// Resets the listener alone. The ModeKeySource keeps its own record of the held press, which is
// why a repeat within the cap stays silent even after this step.
Step controller_reset() { return {Step::Kind::reset, {}, 0ms}; }

struct Case {
    std::string name;
    std::string hotkey;
    std::vector<Step> steps;
    std::vector<std::string> calls;
};

constexpr auto D = HotkeyMode::dictate;
constexpr auto C = HotkeyMode::command;
constexpr auto F = HotkeyMode::friendly;

class ModeKeySourceThroughListener : public ::testing::TestWithParam<Case> {};

// The translated keys are sent through ScriptedKeys and the source's channel is never posted to.
// The test thread therefore sets the order of keys, waits and resets itself.
TEST_P(ModeKeySourceThroughListener, BehavesLikeTheHeldHotkey) {
    const Case& c = GetParam();
    auto time = std::make_shared<test::VirtualTime>();
    test::ScriptedKeys keys;
    test::ListenerRecorder recorder;
    ListenerServices services;
    services.key_source = keys.factory();
    services.timers = time;
    services.clock = time;
    services.log = recorder.log();
    auto listener = make_listener(c.hotkey, recorder.callbacks(true), services);
    listener->start();
    ASSERT_TRUE(keys.wait_running());

    // Built after the listener is running, because the mask it needs is the one the listener asked
    // for. It shares the virtual clock, so each wait also ages a held press towards CAP.
    ModeKeySource source(std::make_shared<ModeEventChannel>(), c.hotkey, keys.last_mask(), time, CAP);
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::Kind::mode_event:
                for (const KeyEvent& key : source.translate(step.event)) {
                    // Keeps to the event types the listener asked for: a translated key of another
                    // type is skipped, not sent.
                    if ((keys.last_mask() & key_event_mask::of(key.type)) != 0) {
                        ASSERT_TRUE(keys.send(key));
                    }
                }
                break;
            case Step::Kind::wait: time->advance(step.ms); break;
            case Step::Kind::reset: listener->reset_state(); break;
        }
    }
    time->advance(1s);  // any debounced release falls due
    EXPECT_THAT(recorder.calls(), ElementsAreArray(c.calls));
    // The calls have been compared by now, so nothing the teardown triggers can change the result.
    listener.reset();
    time->discard_pending();
}

// Some rows depend on the listener's debounce and others on the source's memory. For globe, the
// release at 0 ms is still pending when the press at 50 ms arrives, so one recording runs on until
// the later release. For f5, toggles come at 0, 100 and 1100 ms; the second is too soon, so the
// third gives the release. Two f5 presses 1 s apart are beyond the debounce, so the source must
// swallow the second or it would stop the recording. A mode the key does not support falls back to
// plain press and release.
INSTANTIATE_TEST_SUITE_P(
    Hotkeys, ModeKeySourceThroughListener,
    ::testing::Values(
        Case{"GlobeEachMode", "globe",
             {press(D), wait(500ms), release(D), wait(200ms), press(C), wait(500ms), release(C), wait(200ms),
              press(F), wait(500ms), release(F)},
             {"press", "release", "command_press", "command_release", "friendly_press", "friendly_release"}},
        Case{"GlobeRepeatedPressIsOnePress", "globe", {press(D), wait(30ms), press(D), press(D), release(D)},
             {"press", "release"}},
        Case{"GlobeReleaseWithinDebounceKeepsOneRecording", "globe", {press(D), release(D), wait(50ms), press(D),
             wait(500ms), release(D)}, {"press", "release"}},
        Case{"GlobeReleaseWithoutPressSendsNothing", "globe", {release(D), release(C)}, {}},
        Case{"GlobeLostReleasePressCountsAgainAfterTheCap", "globe",
             {press(D), wait(CAP + 1s), controller_reset(), press(D)}, {"press", "press"}},
        Case{"GlobeLostReleaseRepeatWithinTheCapStaysOnePress", "globe",
             {press(D), wait(60s), controller_reset(), press(D)}, {"press"}},
        Case{"GlobeToggleStartsThenStops", "globe", {toggle(D), wait(2s), toggle(D)}, {"press", "release"}},
        Case{"RightOptionCommandMode", "alt_r", {press(C), wait(1s), release(C)}, {"command_press", "command_release"}},
        Case{"RightOptionHasNoFriendlyMode", "alt_r", {press(F), wait(1s), release(F)}, {"press", "release"}},
        Case{"RightControlShiftSelectsNothing", "ctrl_r", {press(C), release(C)}, {"press", "release"}},
        Case{"FKeyPressTogglesAndReleaseSendsNothing", "f5",
             {press(D), release(D), wait(1s), press(D), release(D)}, {"press", "release"}},
        Case{"FKeyToggleKeepsItsDebounce", "f5", {toggle(D), wait(100ms), toggle(D), wait(1s), toggle(D)},
             {"press", "release"}},
        Case{"FKeyCommandMode", "F5", {press(C), release(C), wait(1s), press(D)},
             {"command_press", "command_release"}},
        Case{"FKeyRepeatedPressIsOnePress", "f5", {press(D), wait(1s), press(D)}, {"press"}}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// The listening thread reads the channel: a posted press reaches the listener.
TEST(ModeKeySourceRun, PostedEventsReachTheListenerThroughItsOwnThread) {
    auto channel = std::make_shared<ModeEventChannel>();
    test::ListenerRecorder recorder;
    ListenerServices services;
    // Here the listener opens a real ModeKeySource on the system clock, so its own thread reads
    // the channel and no scripted keys are involved.
    services.key_source = mode_key_source_factory(channel, "alt_r", system_clock(), CAP);
    services.log = recorder.log();
    auto listener = make_listener("alt_r", recorder.callbacks(true), services);
    listener->start();
    // Nothing waits for the listening thread to be running, so an event posted early has to stay
    // in the channel until it is read.
    channel->post({HotkeyMode::command, ModeEvent::Action::press});
    channel->post({HotkeyMode::command, ModeEvent::Action::release});
    // The callbacks come from another thread, so the test waits for both before comparing the
    // list.
    ASSERT_TRUE(recorder.wait_for_calls(2));
    EXPECT_THAT(recorder.calls(), ElementsAreArray({"command_press", "command_release"}));
}

}  // namespace
}  // namespace quillory
