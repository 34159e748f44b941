#include "core/input/globe_key_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"
#include "key_script.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

using test::flags_changed;
using test::KeyStep;
using test::reset;
using test::wait_ms;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint64_t FN = key_flags::SECONDARY_FN;
constexpr std::uint64_t SHIFT = key_flags::SHIFT;
constexpr std::uint64_t OPTION = key_flags::OPTION;
constexpr std::uint64_t CONTROL = key_flags::CONTROL;
constexpr std::int64_t GLOBE_KEY = 63;
constexpr std::int64_t SHIFT_KEY = 56;
constexpr std::int64_t OPTION_KEY = 58;
constexpr std::int64_t LEFT_ARROW = 123;

// A flags change as the Globe key (or a modifier beside it) produces it.
KeyStep flags(std::uint64_t value) { return flags_changed(GLOBE_KEY, value); }

class GlobeListenerTest : public ::testing::Test {
protected:
    void make(bool with_friendly = true) {
        ListenerServices services;
        services.key_source = keys.factory();
        services.timers = time;
        services.clock = time;
        services.log = recorder.log();
        services.names = names;
        listener = std::make_unique<GlobeKeyListener>(recorder.callbacks(with_friendly), services);
    }
    void start() {
        listener->start();
        ASSERT_TRUE(keys.wait_running());
    }
    void TearDown() override {
        listener.reset();
        time->discard_pending();  // a pending release holds the listener's state
    }

    GlobeKeyNames names;  // macOS's unless a test says otherwise
    test::ScriptedKeys keys;
    std::shared_ptr<test::VirtualTime> time = std::make_shared<test::VirtualTime>();
    test::ListenerRecorder recorder{[t = time] { return t->elapsed_ms(); }};
    std::unique_ptr<GlobeKeyListener> listener;
};

struct GlobeCase {
    std::string name;
    std::vector<KeyStep> steps;
    std::vector<std::string> expected;  // callbacks with their virtual times in ms
    bool with_friendly = true;
};

std::ostream& operator<<(std::ostream& os, const GlobeCase& c) { return os << c.name; }

class GlobeSequence : public GlobeListenerTest, public ::testing::WithParamInterface<GlobeCase> {};

TEST_P(GlobeSequence, CallbacksAtTheirTimes) {
    const auto& c = GetParam();
    make(c.with_friendly);
    start();
    test::play(c.steps, keys, *time, *listener);
    time->advance(std::chrono::seconds(2));  // let any pending release fire
    EXPECT_THAT(recorder.calls(), ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobeSequence,
    ::testing::Values(
        GlobeCase{"Tap30ms", {flags(FN), wait_ms(30), flags(0)}, {"press@0", "release@130"}},
        GlobeCase{"RepressWithin100msKeepsOneRecording",
                  {flags(FN), wait_ms(50), flags(0), wait_ms(60), flags(FN), wait_ms(500), flags(0)},
                  {"press@0", "release@710"}},
        GlobeCase{"ShiftAfterGlobeStaysPlain",
                  {flags(FN), wait_ms(20), flags(FN | SHIFT), wait_ms(20), flags(SHIFT)},
                  {"press@0", "release@140"}},
        GlobeCase{"ShiftAndGlobeTogetherIsCommand", {flags(FN | SHIFT), wait_ms(50), flags(SHIFT)},
                  {"command_press@0", "command_release@150"}},
        GlobeCase{"OptionAndShiftTogetherIsFriendly", {flags(FN | OPTION | SHIFT), wait_ms(50), flags(0)},
                  {"friendly_press@0", "friendly_release@150"}},
        GlobeCase{"OptionWithoutFriendlyCallbackIsPlain", {flags(FN | OPTION), wait_ms(50), flags(0)},
                  {"press@0", "release@150"}, false},
        GlobeCase{"OptionAndShiftWithoutFriendlyCallbackIsCommand", {flags(FN | OPTION | SHIFT), wait_ms(50), flags(0)},
                  {"command_press@0", "command_release@150"}, false},
        GlobeCase{"ControlOptionIsFriendly", {flags(FN | CONTROL | OPTION), wait_ms(10), flags(0)},
                  {"friendly_press@0", "friendly_release@110"}},
        GlobeCase{"ControlShiftIsCommand", {flags(FN | CONTROL | SHIFT), wait_ms(10), flags(0)},
                  {"command_press@0", "command_release@110"}},
        GlobeCase{"ControlAloneIsPlain", {flags(FN | CONTROL), wait_ms(10), flags(0)}, {"press@0", "release@110"}},
        GlobeCase{"ModeStandsWhileGlobeHeld",
                  {flags(FN | SHIFT), wait_ms(10), flags(FN), wait_ms(10), flags(FN | OPTION), wait_ms(10), flags(0)},
                  {"command_press@0", "command_release@130"}},
        GlobeCase{"ShiftChangeDuringPendingReleaseRestartsIt",
                  {flags(FN | SHIFT), wait_ms(100), flags(SHIFT), wait_ms(50), flags(0)},
                  {"command_press@0", "command_release@250"}},
        GlobeCase{"EveryChangeWhileReleasedRestartsIt",
                  {flags(FN), wait_ms(10), flags(0), wait_ms(90), flags(SHIFT), wait_ms(90), flags(0)},
                  {"press@0", "release@290"}},
        GlobeCase{"ModifiersAloneSendNothing",
                  {flags(SHIFT), wait_ms(10), flags(0), wait_ms(10), flags(OPTION), wait_ms(10), flags(0)}, {}},
        // Arrow and function keys set the secondary-function bit as well: only the Globe key's
        // own change presses Globe.
        GlobeCase{"FnBitOfAnotherKeyIsNotGlobe",
                  {flags_changed(LEFT_ARROW, FN), wait_ms(10), flags_changed(SHIFT_KEY, FN | SHIFT), wait_ms(10),
                   flags_changed(SHIFT_KEY, FN), wait_ms(10), flags_changed(LEFT_ARROW, 0)},
                  {}},
        GlobeCase{"ModifierChangesBesideHeldGlobeKeepItDown",
                  {flags(FN), wait_ms(10), flags_changed(SHIFT_KEY, FN | SHIFT), wait_ms(10), flags_changed(SHIFT_KEY, FN),
                   wait_ms(200), flags(0)},
                  {"press@0", "release@320"}},
        GlobeCase{"ChangeThatClearsTheBitIsGlobeUp", {flags(FN), wait_ms(40), flags_changed(0, 0)}, {"press@0", "release@140"}},
        GlobeCase{"FnBitAfterGlobeWentUpIsNoRepress",
                  {flags(FN), wait_ms(50), flags(0), wait_ms(50), flags_changed(OPTION_KEY, FN | OPTION)},
                  {"press@0", "release@200"}},
        GlobeCase{"ResetWhileHeldThenOtherModifierStartsNewRecording",
                  {flags(FN), wait_ms(50), reset(), wait_ms(10), flags_changed(SHIFT_KEY, FN | SHIFT), wait_ms(40),
                   flags(SHIFT)},
                  {"press@0", "command_press@60", "command_release@200"}},
        GlobeCase{"ResetWhileHeldForgetsThePress", {flags(FN), wait_ms(50), reset(), wait_ms(10), flags(0)}, {"press@0"}},
        GlobeCase{"ResetWhileHeldThenModifierStartsNewRecording",
                  {flags(FN), wait_ms(50), reset(), wait_ms(10), flags(FN | SHIFT), wait_ms(40), flags(0)},
                  {"press@0", "command_press@60", "command_release@200"}},
        GlobeCase{"ResetWhileReleasePendingStillSendsRelease",
                  {flags(FN), wait_ms(50), flags(0), wait_ms(30), reset()}, {"press@0", "release@150"}},
        GlobeCase{"ResetWhileReleasePendingThenGlobeIsNewPress",
                  {flags(FN), wait_ms(50), flags(0), wait_ms(30), reset(), wait_ms(20), flags(FN | OPTION),
                   wait_ms(100), flags(0)},
                  {"press@0", "friendly_press@100", "friendly_release@300"}}),
    [](const auto& param_info) { return param_info.param.name; });

struct ModeLogCase {
    std::string name;
    std::uint64_t modifiers;
    std::string started;
    std::string stopped;
};

std::ostream& operator<<(std::ostream& os, const ModeLogCase& c) { return os << c.name; }

class GlobeModeLog : public GlobeListenerTest, public ::testing::WithParamInterface<ModeLogCase> {};

TEST_P(GlobeModeLog, LogsStartAndStopOfTheMode) {
    make();
    start();
    test::play({flags(FN | GetParam().modifiers), flags(0), wait_ms(100)}, keys, *time, *listener);
    const auto logs = recorder.logs();
    ASSERT_GE(logs.size(), 2U);
    EXPECT_THAT(std::vector<std::string>(logs.end() - 2, logs.end()), ElementsAre(GetParam().started, GetParam().stopped));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GlobeModeLog,
    ::testing::Values(ModeLogCase{"Plain", 0, "[Hotkey] Recording started (Globe held)",
                                  "[Hotkey] Recording stopped (Globe released)"},
                      ModeLogCase{"Command", SHIFT, "[Hotkey] Command mode started (Shift+Globe held)",
                                  "[Hotkey] Command mode stopped (Globe released)"},
                      ModeLogCase{"Friendly", OPTION, "[Hotkey] Friendly mode started (Option+Globe held)",
                                  "[Hotkey] Friendly mode stopped (Globe released)"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(GlobeListenerTest, ReadyLinesAfterTheSourceOpensAndOnlyFlagsChangesAreAskedFor) {
    make();
    start();
    ASSERT_TRUE(recorder.wait_for_log("[GlobeKey] Hold Option+Globe for friendly mode"));
    EXPECT_THAT(recorder.logs(),
                ElementsAre("[GlobeKey] In-process Globe key monitor ready — hold Globe key to record",
                            "[GlobeKey] Hold Shift+Globe for AI command mode",
                            "[GlobeKey] Hold Option+Globe for friendly mode"));
    EXPECT_EQ(keys.last_mask(), key_event_mask::FLAGS_CHANGED | key_event_mask::WITHHOLD_GLOBE);
}

// On Linux the Menu key stands in for Globe and Alt for Option: no line names a Mac key.
TEST_F(GlobeListenerTest, EveryLineNamesTheKeysOfThePlatform) {
    names = GlobeKeyNames{"Menu", "Alt"};
    make();
    start();
    ASSERT_TRUE(recorder.wait_for_log("[GlobeKey] Hold Alt+Menu for friendly mode"));
    test::play({flags(FN), flags(0), wait_ms(100), flags(FN | SHIFT), flags(0), wait_ms(100), flags(FN | OPTION),
                flags(0), wait_ms(100)},
               keys, *time, *listener);
    EXPECT_THAT(recorder.logs(), ElementsAre("[GlobeKey] In-process Menu key monitor ready — hold Menu key to record",
                                             "[GlobeKey] Hold Shift+Menu for AI command mode",
                                             "[GlobeKey] Hold Alt+Menu for friendly mode",
                                             "[Hotkey] Recording started (Menu held)",
                                             "[Hotkey] Recording stopped (Menu released)",
                                             "[Hotkey] Command mode started (Shift+Menu held)",
                                             "[Hotkey] Command mode stopped (Menu released)",
                                             "[Hotkey] Friendly mode started (Alt+Menu held)",
                                             "[Hotkey] Friendly mode stopped (Menu released)"));
}

TEST_F(GlobeListenerTest, SourceThatCannotOpenLogsErrorAndThreadEndsWithoutRetry) {
    keys.fail_open("X11: cannot open display");
    make();
    listener->start();
    ASSERT_TRUE(recorder.wait_for_log("[GlobeKey] X11: cannot open display"));
    EXPECT_TRUE(keys.wait_all_destroyed());
    EXPECT_THAT(recorder.logs(), ElementsAre("[GlobeKey] ERROR: Failed to create event tap. Grant Accessibility permission.",
                                             "[GlobeKey] X11: cannot open display"));
    listener->start();  // still counts as started: no second attempt
    EXPECT_EQ(keys.sources_made(), 1);
}

TEST_F(GlobeListenerTest, StopEndsTheThreadAndFreesTheSourceButPendingReleaseStillFires) {
    make();
    start();
    test::play({flags(FN), wait_ms(40), flags(0)}, keys, *time, *listener);
    listener->stop();
    EXPECT_TRUE(keys.wait_all_destroyed());
    time->advance(std::chrono::milliseconds(100));
    EXPECT_THAT(recorder.calls(), ElementsAre("press@0", "release@140"));
}

TEST_F(GlobeListenerTest, SecondStartWhileRunningIsIgnoredAndRestartAfterStopWorks) {
    make();
    start();
    listener->start();
    EXPECT_EQ(keys.sources_made(), 1);
    listener->stop();
    ASSERT_TRUE(keys.wait_all_destroyed());
    start();
    EXPECT_EQ(keys.sources_made(), 2);
    test::play({flags(FN)}, keys, *time, *listener);
    EXPECT_THAT(recorder.calls(), ElementsAre("press@0"));
}

TEST_F(GlobeListenerTest, ReleaseOutlivesTheListener) {
    make();
    start();
    test::play({flags(FN | SHIFT), flags(0)}, keys, *time, *listener);
    listener.reset();
    time->advance(std::chrono::milliseconds(100));
    EXPECT_THAT(recorder.calls(), ElementsAre("command_press@0", "command_release@100"));
}

}  // namespace
}  // namespace quillory
