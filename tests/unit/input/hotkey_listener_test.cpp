/*
 * Drives a HotkeyListener with scripted key events on virtual time and compares the callbacks it
 * makes, each stamped with its virtual millisecond, with an expected list. The fixture builds the
 * listener from a fake key source, a shared virtual clock and a recorder; a test calls make, then
 * start, then plays its steps. Parameterised tables cover toggling F-keys, held right-side
 * modifiers, the event mask asked for and name normalisation. Single tests check the log lines and
 * the paths where the listener cannot start or is stopped.
 */
#include "core/input/hotkey_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"
#include "key_script.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

using test::flags_changed;
using test::key_down;
using test::KeyStep;
using test::reset;
using test::wait_ms;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::uint64_t SHIFT = key_flags::SHIFT;
constexpr std::uint64_t OPTION = key_flags::OPTION;
constexpr std::uint64_t CONTROL = key_flags::CONTROL;
constexpr std::uint64_t COMMAND = key_flags::COMMAND;
// Device-dependent bits, as a real keyboard's events carry them.
constexpr std::uint64_t L_OPT = key_flags::LEFT_OPTION_KEY;
constexpr std::uint64_t R_OPT = key_flags::RIGHT_OPTION_KEY;
constexpr std::uint64_t L_CMD = key_flags::LEFT_COMMAND_KEY;
constexpr std::uint64_t R_CMD = key_flags::RIGHT_COMMAND_KEY;
constexpr std::uint64_t L_CTL = key_flags::LEFT_CONTROL_KEY;
constexpr std::uint64_t R_CTL = key_flags::RIGHT_CONTROL_KEY;
// Key codes as the events carry them. They tell the left and right key of a pair apart, which the
// general flags such as OPTION cannot do; the log test meets 61 again as vk=61 for alt_r.
constexpr std::int64_t F5 = 96;
constexpr std::int64_t LEFT_COMMAND = 55;
constexpr std::int64_t LEFT_CONTROL = 59;
constexpr std::int64_t LEFT_OPTION = 58;
constexpr std::int64_t RIGHT_OPTION = 61;
constexpr std::int64_t RIGHT_CONTROL = 62;
constexpr std::int64_t RIGHT_COMMAND = 54;

class HotkeyListenerTest : public ::testing::Test {
protected:
    // One VirtualTime object serves as both timers and clock, so a single advance moves debounce
    // measurements and pending timers together.
    void make(const std::string& name) {
        ListenerServices services;
        services.key_source = keys.factory();
        services.timers = time;
        services.clock = time;
        services.log = recorder.log();
        listener = std::make_unique<HotkeyListener>(name, recorder.callbacks(false), services);
    }
    // Waits until the source is running, because play treats an event that the listener does not
    // take as a failure. Tests that expect no running source call listener->start() themselves.
    void start() {
        listener->start();
        ASSERT_TRUE(keys.wait_running());
    }

    // Members are destroyed in reverse order, so the listener, declared last, goes first while the
    // keys, time and recorder it was given still exist.
    test::ScriptedKeys keys;
    std::shared_ptr<test::VirtualTime> time = std::make_shared<test::VirtualTime>();
    // Stamps each call with the elapsed virtual time, giving entries such as press@300. It must
    // stay below time, since the lambda copies that pointer during member initialisation.
    test::ListenerRecorder recorder{[t = time] { return t->elapsed_ms(); }};
    std::unique_ptr<HotkeyListener> listener;
};

struct HotkeyCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    std::string name;
    std::string hotkey;
    std::vector<KeyStep> steps;
    std::vector<std::string> expected;  // callbacks with their virtual times in ms
};

// GoogleTest prints parameters through this operator, so a failure shows the case name instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const HotkeyCase& c) { return os << c.name; }

class HotkeySequence : public HotkeyListenerTest, public ::testing::WithParamInterface<HotkeyCase> {};

TEST_P(HotkeySequence, CallbacksAtTheirTimes) {
    const auto& c = GetParam();
    make(c.hotkey);
    start();
    test::play(c.steps, keys, *time, *listener);
    // Compares the whole list in order, so an extra, missing or mistimed callback fails the case.
    EXPECT_THAT(recorder.calls(), ElementsAreArray(c.expected));
}

// Callback times are the sum of the waits before them. With f5, a second press after 200 ms is
// dropped and one after 300 ms counts, measured from the last accepted press: presses at 0, 200
// and 300 give press@0 and release@300. A right-hand modifier ends when its own device bit goes:
// at 20 ms the alt_r event still has OPTION from the left key but no R_OPT, hence release@20.
// Without device bits that same event looks like a held key, and the release is seen only at 50
// ms. A reset clears the state without any callback.
INSTANTIATE_TEST_SUITE_P(
    Table, HotkeySequence,
    ::testing::Values(
        HotkeyCase{"F5TwiceWithin200msCountsOnce", "f5", {key_down(F5), wait_ms(200), key_down(F5)}, {"press@0"}},
        HotkeyCase{"IgnoredPressDoesNotMoveTheDebounce", "f5",
                   {key_down(F5), wait_ms(200), key_down(F5), wait_ms(100), key_down(F5)}, {"press@0", "release@300"}},
        HotkeyCase{"HeldF5RepeatsToggleEvery300ms", "f5",
                   {key_down(F5), wait_ms(100), key_down(F5), wait_ms(100), key_down(F5), wait_ms(100), key_down(F5),
                    wait_ms(100), key_down(F5), wait_ms(100), key_down(F5), wait_ms(100), key_down(F5)},
                   {"press@0", "release@300", "press@600"}},
        HotkeyCase{"ShiftF5ThenF5EndsCommandMode", "f5", {key_down(F5, SHIFT), wait_ms(500), key_down(F5)},
                   {"command_press@0", "command_release@500"}},
        HotkeyCase{"PlainStartEndsPlainWhateverShiftDoes", "f5", {key_down(F5), wait_ms(500), key_down(F5, SHIFT)},
                   {"press@0", "release@500"}},
        HotkeyCase{"ControlF5IsPlain", "f5", {key_down(F5, CONTROL)}, {"press@0"}},
        HotkeyCase{"ControlShiftF5IsCommand", "f5", {key_down(F5, CONTROL | SHIFT)}, {"command_press@0"}},
        HotkeyCase{"OtherKeysAndKeyUpsAreIgnored", "f5",
                   {key_down(97), {KeyStep::Kind::event, {KeyEvent::Type::key_up, F5, 0}, 0}, flags_changed(F5, SHIFT)},
                   {}},
        HotkeyCase{"ResetThenToggleStartsAgain", "f5", {key_down(F5), wait_ms(400), reset(), key_down(F5)},
                   {"press@0", "press@400"}},
        HotkeyCase{"RightOptionHold", "alt_r", {flags_changed(RIGHT_OPTION, OPTION), wait_ms(700), flags_changed(RIGHT_OPTION, 0)},
                   {"press@0", "release@700"}},
        HotkeyCase{"ShiftRightOptionIsCommand", "alt_r",
                   {flags_changed(RIGHT_OPTION, OPTION | SHIFT), wait_ms(50), flags_changed(RIGHT_OPTION, SHIFT)},
                   {"command_press@0", "command_release@50"}},
        HotkeyCase{"ShiftRightControlIsPlain", "ctrl_r",
                   {flags_changed(RIGHT_CONTROL, CONTROL | SHIFT), wait_ms(50), flags_changed(RIGHT_CONTROL, SHIFT)},
                   {"press@0", "release@50"}},
        HotkeyCase{"ShiftRightCommandIsCommand", "cmd_r",
                   {flags_changed(RIGHT_COMMAND, COMMAND | SHIFT), wait_ms(50), flags_changed(RIGHT_COMMAND, 0)},
                   {"command_press@0", "command_release@50"}},
        HotkeyCase{"ControlRightOptionIsPlain", "alt_r",
                   {flags_changed(RIGHT_OPTION, OPTION | CONTROL), wait_ms(50), flags_changed(RIGHT_OPTION, CONTROL)},
                   {"press@0", "release@50"}},
        HotkeyCase{"RightOptionReleasedWhileLeftHeldUnseenWithoutDeviceBits", "alt_r",
                   {flags_changed(LEFT_OPTION, OPTION), wait_ms(10), flags_changed(RIGHT_OPTION, OPTION), wait_ms(10),
                    flags_changed(RIGHT_OPTION, OPTION), wait_ms(10), flags_changed(LEFT_OPTION, 0), wait_ms(10),
                    flags_changed(RIGHT_OPTION, OPTION), wait_ms(10), flags_changed(RIGHT_OPTION, 0)},
                   {"press@10", "release@50"}},
        HotkeyCase{"RightOptionReleasedWhileLeftHeldEnds", "alt_r",
                   {flags_changed(LEFT_OPTION, OPTION | L_OPT), wait_ms(10), flags_changed(RIGHT_OPTION, OPTION | L_OPT | R_OPT),
                    wait_ms(10), flags_changed(RIGHT_OPTION, OPTION | L_OPT), wait_ms(10), flags_changed(LEFT_OPTION, 0)},
                   {"press@10", "release@20"}},
        HotkeyCase{"RightCommandReleasedWhileLeftHeldEnds", "cmd_r",
                   {flags_changed(LEFT_COMMAND, COMMAND | L_CMD), wait_ms(10),
                    flags_changed(RIGHT_COMMAND, COMMAND | L_CMD | R_CMD), wait_ms(10),
                    flags_changed(RIGHT_COMMAND, COMMAND | L_CMD)},
                   {"press@10", "release@20"}},
        HotkeyCase{"RightControlReleasedWhileLeftHeldEnds", "ctrl_r",
                   {flags_changed(LEFT_CONTROL, CONTROL | L_CTL), wait_ms(10),
                    flags_changed(RIGHT_CONTROL, CONTROL | L_CTL | R_CTL), wait_ms(10),
                    flags_changed(RIGHT_CONTROL, CONTROL | L_CTL)},
                   {"press@10", "release@20"}},
        HotkeyCase{"RightOptionWithDeviceBitsHold", "alt_r",
                   {flags_changed(RIGHT_OPTION, OPTION | R_OPT), wait_ms(30), flags_changed(RIGHT_OPTION, 0)},
                   {"press@0", "release@30"}},
        HotkeyCase{"LeftOptionAloneNeverStarts", "alt_r",
                   {flags_changed(LEFT_OPTION, OPTION), wait_ms(10), flags_changed(LEFT_OPTION, 0)}, {}},
        HotkeyCase{"HoldKeyIgnoresKeyDown", "alt_r", {key_down(RIGHT_OPTION, OPTION)}, {}},
        HotkeyCase{"ResetWhileHeldMakesReleaseSilent", "alt_r",
                   {flags_changed(RIGHT_OPTION, OPTION), wait_ms(10), reset(), flags_changed(RIGHT_OPTION, 0)}, {"press@0"}},
        HotkeyCase{"AngleBracketedUpperCaseName", "<ALT_R>",
                   {flags_changed(RIGHT_OPTION, OPTION), wait_ms(20), flags_changed(RIGHT_OPTION, 0)},
                   {"press@0", "release@20"}}),
    [](const auto& param_info) { return param_info.param.name; });

// Two holds are played with no wait between them, the second with SHIFT, so the plain and
// command-mode lines both appear. The order is checked too: the listening line must come before
// any recording line.
TEST_F(HotkeyListenerTest, LogsEachModeAndTheListeningLine) {
    make("alt_r");
    start();
    test::play({flags_changed(RIGHT_OPTION, OPTION), flags_changed(RIGHT_OPTION, 0),
                flags_changed(RIGHT_OPTION, OPTION | SHIFT), flags_changed(RIGHT_OPTION, 0)},
               keys, *time, *listener);
    EXPECT_THAT(recorder.logs(), ElementsAre("[HotkeyListener] Listening for alt_r (vk=61) — press to toggle recording",
                                             "[Hotkey] Recording started", "[Hotkey] Recording stopped",
                                             "[Hotkey] Command mode recording started",
                                             "[Hotkey] Command mode recording stopped"));
}

struct MaskCase {
    std::string hotkey;
    std::uint64_t mask;
};

class HotkeyMask : public HotkeyListenerTest, public ::testing::WithParamInterface<MaskCase> {};

// F-keys are decided on key_down and the right-hand modifiers on flags_changed. The comparison is
// for equality, so a mask that also asks for another event type fails.
TEST_P(HotkeyMask, AsksOnlyForTheEventTypeItDecidesOn) {
    make(GetParam().hotkey);
    start();
    EXPECT_EQ(keys.last_mask(), GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(Keys, HotkeyMask,
                         ::testing::Values(MaskCase{"f1", key_event_mask::KEY_DOWN}, MaskCase{"f12", key_event_mask::KEY_DOWN},
                                           MaskCase{"alt_r", key_event_mask::FLAGS_CHANGED},
                                           MaskCase{"cmd_r", key_event_mask::FLAGS_CHANGED},
                                           MaskCase{"ctrl_r", key_event_mask::FLAGS_CHANGED}));

// The fixture's start() is avoided because it would wait for a source that is never made. The
// warning quotes the name with its brackets and capitals, while the refusal to start uses the
// normalised f13.
TEST_F(HotkeyListenerTest, UnknownNameWarnsWithTheNameAsGivenAndNeverStarts) {
    make("<F13>");
    listener->start();
    EXPECT_THAT(recorder.logs(),
                ElementsAre("[HotkeyListener] WARNING: Unknown hotkey '<F13>', listener won't match any key",
                            "[HotkeyListener] Cannot start — unknown hotkey 'f13'"));
    EXPECT_EQ(keys.sources_made(), 0);
}

TEST_F(HotkeyListenerTest, SourceThatCannotOpenLogsErrorLine) {
    keys.fail_open("");
    make("f5");
    listener->start();
    // The line is waited for, as start() may return before the failure is logged. The log size is
    // read only after the sources are gone, so a second line written on the way out would be
    // counted.
    ASSERT_TRUE(recorder.wait_for_log("[HotkeyListener] ERROR: Failed to create event tap. Grant Accessibility permission."));
    EXPECT_TRUE(keys.wait_all_destroyed());
    EXPECT_EQ(recorder.logs().size(), 1U);
}

TEST_F(HotkeyListenerTest, StopFreesTheSource) {
    make("f5");
    start();
    // Stopping while no recording is active must free the source without making up a release
    // callback.
    listener->stop();
    EXPECT_TRUE(keys.wait_all_destroyed());
    EXPECT_THAT(recorder.calls(), IsEmpty());
}

struct NameCase {
    std::string given;
    std::string normalised;
};

class HotkeyNames : public ::testing::TestWithParam<NameCase> {};

// normalise_name is called on the class, so this suite needs neither a listener nor the fixture
// with its fakes.
TEST_P(HotkeyNames, Normalise) { EXPECT_EQ(HotkeyListener::normalise_name(GetParam().given), GetParam().normalised); }

// Letters are lowered and whole runs of leading '<' and trailing '>' are removed, paired or not:
// <<<F5>> gives f5 and ctrl_r> gives ctrl_r. Brackets inside the name stay, so <a<b>c> becomes
// a<b>c.
INSTANTIATE_TEST_SUITE_P(Names, HotkeyNames,
                         ::testing::Values(NameCase{"<ALT_R>", "alt_r"}, NameCase{"<<<F5>>", "f5"},
                                           NameCase{"Cmd_R", "cmd_r"}, NameCase{"<a<b>c>", "a<b>c"},
                                           NameCase{"<>", ""}, NameCase{"", ""}, NameCase{"ctrl_r>", "ctrl_r"}));

}  // namespace
}  // namespace quillory
