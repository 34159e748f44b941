// The Globe listener when its release timers misbehave the way real ones can: a release
// already under way when the key goes down again, a timer that cannot be had at all, and
// callbacks or sources that fail on the listening thread.
#include "core/input/globe_key_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"
#include "support/listener_recorder.h"

namespace quillory {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::uint64_t FN = key_flags::SECONDARY_FN;

KeyEvent globe(std::uint64_t flags) { return {KeyEvent::Type::flags_changed, 63, flags}; }

// Timers whose actions have all started already: `cancel` comes too late for every one of
// them, as it does for a real timer thread that has just woken up. The test runs them.
class AlreadyRunningTimers final : public OneShotScheduler {
public:
    std::unique_ptr<OneShotTimer> start_one_shot(std::chrono::milliseconds, std::function<void()> action) override {
        std::lock_guard lock(_mutex);
        _actions.push_back(std::move(action));
        return std::make_unique<TooLate>();
    }
    // Runs the oldest action not run yet and lets go of it, as a real timer does once it
    // has fired (the action holds the listener's state).
    void run_next() {
        std::function<void()> action;
        {
            std::lock_guard lock(_mutex);
            ASSERT_LT(_next, _actions.size());
            action = std::move(_actions[_next++]);
        }
        action();
    }

private:
    struct TooLate final : OneShotTimer {
        void cancel() override {}
    };
    std::mutex _mutex;
    std::vector<std::function<void()>> _actions;
    std::size_t _next = 0;
};

// A scheduler that cannot start a thread.
class NoThreads final : public OneShotScheduler {
public:
    std::unique_ptr<OneShotTimer> start_one_shot(std::chrono::milliseconds, std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
    }
};

class GlobeFaults : public ::testing::Test {
protected:
    std::unique_ptr<GlobeKeyListener> make(std::shared_ptr<OneShotScheduler> timers,
                                           ListenerCallbacks callbacks) {
        ListenerServices services;
        services.key_source = keys.factory();
        services.timers = std::move(timers);
        services.clock = time;
        services.log = recorder.log();
        auto listener = std::make_unique<GlobeKeyListener>(std::move(callbacks), services);
        listener->start();
        EXPECT_TRUE(keys.wait_running());
        return listener;
    }

    test::ScriptedKeys keys;
    std::shared_ptr<test::VirtualTime> time = std::make_shared<test::VirtualTime>();
    test::ListenerRecorder recorder;
};

TEST_F(GlobeFaults, AReleaseAlreadyUnderWayCannotEndTheRecordingThatGoesOn) {
    auto timers = std::make_shared<AlreadyRunningTimers>();
    auto listener = make(timers, recorder.callbacks());
    ASSERT_TRUE(keys.send(globe(FN)));
    ASSERT_TRUE(keys.send(globe(0)));   // release 1 is due in 100 ms...
    ASSERT_TRUE(keys.send(globe(FN)));  // ...but Globe is down again: one recording goes on
    timers->run_next();                 // release 1 arrives anyway
    EXPECT_THAT(recorder.calls(), ElementsAre("press"));

    ASSERT_TRUE(keys.send(globe(0)));
    timers->run_next();  // release 2 is the one due
    EXPECT_THAT(recorder.calls(), ElementsAre("press", "release"));
}

TEST_F(GlobeFaults, AReleaseUnderWayAfterAResetCannotEndTheNextRecording) {
    auto timers = std::make_shared<AlreadyRunningTimers>();
    auto listener = make(timers, recorder.callbacks());
    ASSERT_TRUE(keys.send(globe(FN)));
    ASSERT_TRUE(keys.send(globe(0)));
    listener->reset_state();
    ASSERT_TRUE(keys.send(globe(FN)));  // a new recording
    timers->run_next();
    EXPECT_THAT(recorder.calls(), ElementsAre("press", "press"));
}

TEST_F(GlobeFaults, WithoutATimerTheReleaseHappensAtOnce) {
    auto listener = make(std::make_shared<NoThreads>(), recorder.callbacks());
    ASSERT_TRUE(keys.send(globe(FN)));
    ASSERT_TRUE(keys.send(globe(0)));
    EXPECT_THAT(recorder.calls(), ElementsAre("press", "release"));
    EXPECT_THAT(recorder.logs(), Contains(HasSubstr("[Hotkey] Could not schedule the release, releasing now")));
    // The key is not left marked as held: the next press starts a recording.
    ASSERT_TRUE(keys.send(globe(FN)));
    EXPECT_THAT(recorder.calls(), ElementsAre("press", "release", "press"));
}

TEST_F(GlobeFaults, AFailingCallbackIsLoggedAndListeningGoesOn) {
    ListenerCallbacks callbacks = recorder.callbacks();
    int presses = 0;
    auto record_press = callbacks.on_key_press;
    callbacks.on_key_press = [&presses, record_press] {
        if (++presses == 1) throw std::runtime_error("queue full");
        record_press();
    };
    auto listener = make(std::make_shared<NoThreads>(), callbacks);
    ASSERT_TRUE(keys.send(globe(FN)));
    ASSERT_TRUE(keys.send(globe(0)));
    ASSERT_TRUE(keys.send(globe(FN)));
    EXPECT_THAT(recorder.logs(), Contains("[GlobeKey] A key event could not be handled: queue full"));
    EXPECT_THAT(recorder.calls(), ElementsAre("release", "press"));
}

TEST_F(GlobeFaults, ASourceThatThrowsEndsListeningWithALogLine) {
    ListenerServices services;
    services.key_source = [](std::uint64_t) -> std::unique_ptr<KeySource> { throw std::bad_alloc(); };
    services.timers = time;
    services.log = recorder.log();
    GlobeKeyListener listener(recorder.callbacks(), services);
    listener.start();
    EXPECT_TRUE(recorder.wait_for_log("[GlobeKey] Listening stopped: std::bad_alloc"));
}

}  // namespace
}  // namespace quillory
