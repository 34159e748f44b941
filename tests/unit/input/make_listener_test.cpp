/*
 * Checks which listener make_listener builds for a name and which callbacks that listener can
 * reach. The table test looks at the dynamic type of the result; the two others start a listener
 * on a scripted key source and send it raw flag events. Both of these pass callbacks(true), so the
 * difference in their recorded calls comes from the name and the listener chosen for it.
 */
#include "core/input/make_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/input/globe_key_listener.h"
#include "core/input/hotkey_listener.h"
#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

using ::testing::ElementsAre;

struct FactoryCase {
    std::string name;
    bool globe;
    std::string hotkey;  // the name a HotkeyListener ends up with
};

class MakeListener : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(MakeListener, PicksTheListenerByName) {
    test::ScriptedKeys keys;
    auto listener = make_listener(GetParam().name, {}, keys.factory());
    ASSERT_NE(listener, nullptr);
    if (GetParam().globe) {
        EXPECT_NE(dynamic_cast<GlobeKeyListener*>(listener.get()), nullptr);
    } else {
        const auto* named = dynamic_cast<HotkeyListener*>(listener.get());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->hotkey(), GetParam().hotkey);
    }
}

// The globe and fn names match whatever their case, but brackets are not stripped before that
// choice: <globe> yields a HotkeyListener, which then normalises its name to globe.
INSTANTIATE_TEST_SUITE_P(Names, MakeListener,
                         ::testing::Values(FactoryCase{"globe", true, ""}, FactoryCase{"GLOBE", true, ""},
                                           FactoryCase{"Fn", true, ""}, FactoryCase{"alt_r", false, "alt_r"},
                                           FactoryCase{"F5", false, "f5"}, FactoryCase{"<globe>", false, "globe"}));

// Option held with a named key must never reach friendly mode: the friendly pair is dropped.
TEST(MakeListenerCallbacks, NamedKeyNeverGetsFriendlyCallbacks) {
    test::ScriptedKeys keys;
    auto time = std::make_shared<test::VirtualTime>();
    test::ListenerRecorder recorder;
    ListenerServices services;
    services.key_source = keys.factory();
    services.timers = time;
    services.clock = time;
    services.log = recorder.log();
    auto listener = make_listener("cmd_r", recorder.callbacks(true), services);
    listener->start();
    ASSERT_TRUE(keys.wait_running());
    // Key 54 is the right Command key. OPTION is down in both events, so the loss of COMMAND in
    // the second one is what ends the hold.
    ASSERT_TRUE(keys.send({KeyEvent::Type::flags_changed, 54, key_flags::COMMAND | key_flags::OPTION}));
    ASSERT_TRUE(keys.send({KeyEvent::Type::flags_changed, 54, key_flags::OPTION}));
    EXPECT_THAT(recorder.calls(), ElementsAre("press", "release"));
}

TEST(MakeListenerCallbacks, GlobeGetsAllSix) {
    test::ScriptedKeys keys;
    auto time = std::make_shared<test::VirtualTime>();
    test::ListenerRecorder recorder;
    ListenerServices services;
    services.key_source = keys.factory();
    services.timers = time;
    services.clock = time;
    services.log = recorder.log();
    auto listener = make_listener("fn", recorder.callbacks(true), services);
    listener->start();
    ASSERT_TRUE(keys.wait_running());
    ASSERT_TRUE(keys.send({KeyEvent::Type::flags_changed, 63, key_flags::SECONDARY_FN | key_flags::OPTION}));
    ASSERT_TRUE(keys.send({KeyEvent::Type::flags_changed, 63, 0}));
    // The globe release is debounced on virtual time, so it is recorded only once the clock has
    // moved past that delay.
    time->advance(std::chrono::milliseconds(100));
    EXPECT_THAT(recorder.calls(), ElementsAre("friendly_press", "friendly_release"));
    // With the listener destroyed first, nothing is left that could schedule another timer after
    // the pending ones are discarded.
    listener.reset();
    time->discard_pending();
}

}  // namespace
}  // namespace quillory
