/*
 * Tests the small parts around the controller one at a time: key labels, the event queue, the
 * building of a key listener with its callbacks, the permission check and the choice of sound. The
 * callbacks and the queue belong together: make_entry_callbacks turns each press or release into
 * an event kind, and ControllerLink passes it to the queue once one is connected. Only the queue's
 * ordering test uses several threads. The permission tests measure their polling on a virtual
 * clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "core/app/accessibility_check.h"
#include "core/app/event_queue.h"
#include "core/app/hotkey_label.h"
#include "core/app/listener_factory.h"
#include "core/app/play_sound.h"
#include "fakes/fake_key_listener.h"
#include "fakes/fake_system_services.h"
#include "fakes/virtual_clock.h"

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;

// ---- _hotkey_label ----

class HotkeyLabel : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// An unknown name comes back unchanged, and the lookup is case-sensitive: "globe" gives the symbol
// and Globe, while "Globe" is not in the table and returns itself.
TEST_P(HotkeyLabel, LooksUpTheTableAndFallsBackToTheName) {
    EXPECT_EQ(_hotkey_label(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Table, HotkeyLabel,
                         ::testing::Values(std::pair<std::string, std::string>{"globe", "\U0001F310 Globe"},
                                           std::pair<std::string, std::string>{"fn", "\U0001F310 Globe"},
                                           std::pair<std::string, std::string>{"alt_r", "Right Alt"},
                                           std::pair<std::string, std::string>{"ctrl_r", "Right Ctrl"},
                                           std::pair<std::string, std::string>{"cmd_r", "Right \u2318"},
                                           std::pair<std::string, std::string>{"f5", "f5"},
                                           std::pair<std::string, std::string>{"Globe", "Globe"},
                                           std::pair<std::string, std::string>{"", ""}));

// ---- the event queue ----

TEST(EventQueue, KeepsEachProducersOrderWhileTheConsumerDrains) {
    constexpr int PRODUCERS = 4;
    constexpr int EVENTS = 2000;
    EventQueue queue;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        // p is captured by value because the loop changes it while the thread is running; queue
        // and finished are shared by reference.
        producers.emplace_back([&, p] {
            for (int i = 0; i < EVENTS; ++i) {
                // The text carries producer and index, as in 2:17, so the consumer can check the
                // order from the event alone.
                queue.post(ControllerEvent::clipboard(std::to_string(p) + ":" + std::to_string(i)));
            }
            ++finished;
        });
    }
    // The consumer drains concurrently, as the 50 ms timer does.
    std::map<int, int> next_expected;
    int received = 0;
    while (received < PRODUCERS * EVENTS) {
        auto event = queue.try_pop();
        // An empty queue is normal here and only means that the producers are behind, so the loop
        // ends by count and not on the first empty pop.
        if (!event) {
            std::this_thread::yield();
            continue;
        }
        const auto colon = event->text.find(':');
        const int producer = std::stoi(event->text.substr(0, colon));
        const int index = std::stoi(event->text.substr(colon + 1));
        // A producer seen for the first time gets 0 from the map, its first index. After 2:17 the
        // next event of producer 2 must be 2:18, while events of other producers may fall in
        // between.
        ASSERT_EQ(index, next_expected[producer]) << "producer " << producer << " out of order";
        ++next_expected[producer];
        ++received;
    }
    for (auto& thread : producers) thread.join();
    EXPECT_EQ(finished.load(), PRODUCERS);
    // Checked after the joins, when no thread can post any more, so an event too many would show
    // here.
    EXPECT_FALSE(queue.try_pop().has_value());
}

TEST(EventQueue, KeepsArgumentsAndPostingOrder) {
    EventQueue queue;
    queue.post(ControllerEvent::paste("a", true));
    queue.post(ControllerEvent::update_available_event("1.2.3", "u"));
    queue.post(ControllerEvent::of(Kind::undo));
    auto first = queue.try_pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::paste_text);
    EXPECT_EQ(first->text, "a");
    EXPECT_TRUE(first->add_leading_space);
    auto second = queue.try_pop();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->version, "1.2.3");
    EXPECT_EQ(second->url, "u");
    EXPECT_EQ(queue.try_pop()->kind, Kind::undo);
    EXPECT_TRUE(queue.empty());
}

// ---- create_listener and the entry callbacks ----

struct ListenerCase {
    // Absent and empty both mean that the saved hotkey is used; a name given here wins over it.
    std::optional<std::string> requested;
    std::string saved;
    std::string built_name;
    bool friendly;
};

class CreateListener : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(CreateListener, PicksTheKeyAndTheCallbacks) {
    const auto& c = GetParam();
    std::string built;
    ListenerCallbacks given;
    auto link = std::make_shared<ControllerLink>();
    auto listener = create_listener(
        c.requested, [&] { return c.saved; }, make_entry_callbacks(link),
        [&](const std::string& name, const ListenerCallbacks& callbacks) {
            built = name;
            given = callbacks;
            return std::make_shared<FakeKeyListener>(name, callbacks);
        });
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(built, c.built_name);
    // An empty std::function converts to false. The four recording and command callbacks are
    // required for every key, the friendly pair only for globe and fn, and then both together.
    EXPECT_TRUE(given.on_key_press && given.on_key_release && given.on_command_press && given.on_command_release);
    EXPECT_EQ(static_cast<bool>(given.on_friendly_press), c.friendly);
    EXPECT_EQ(static_cast<bool>(given.on_friendly_release), c.friendly);
}

// Names are lower-cased, so Alt_R builds alt_r; FN becomes fn and stays fn, it is not replaced by
// globe.
INSTANTIATE_TEST_SUITE_P(Names, CreateListener,
                         ::testing::Values(ListenerCase{std::nullopt, "globe", "globe", true},
                                           ListenerCase{std::string(""), "alt_r", "alt_r", false},
                                           ListenerCase{std::string("FN"), "globe", "fn", true},
                                           ListenerCase{std::string("Alt_R"), "globe", "alt_r", false},
                                           ListenerCase{std::nullopt, "ctrl_r", "ctrl_r", false}));

TEST(ControllerLink, EntriesDoNothingBeforeTheControllerExistsThenPostInOrder) {
    auto link = std::make_shared<ControllerLink>();
    const auto callbacks = make_entry_callbacks(link);
    callbacks.on_key_press();  // before the controller: no effect, nothing kept

    auto queue = std::make_shared<EventQueue>();
    link->connect(queue);
    callbacks.on_key_press();
    callbacks.on_key_release();
    callbacks.on_command_press();
    callbacks.on_command_release();
    callbacks.on_friendly_press();
    callbacks.on_friendly_release();
    const std::vector<Kind> expected{Kind::start_recording,          Kind::stop_recording,
                                     Kind::start_command_recording,  Kind::stop_command_recording,
                                     Kind::start_friendly_recording, Kind::stop_friendly_recording};
    // Had the press before connect been kept, start_recording would come twice and the second pop
    // would not match.
    for (const auto kind : expected) {
        auto event = queue->try_pop();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, kind);
    }
    EXPECT_TRUE(queue->empty());

    queue.reset();  // the controller is gone at exit: a late press is harmless
    callbacks.on_key_press();
}

// ---- _check_accessibility ----

TEST(CheckAccessibility, GrantedAtOnceNeedsNoPromptAndNoWait) {
    FakeSystemServices system;
    VirtualClock clock;
    EXPECT_TRUE(_check_accessibility(system, clock));
    EXPECT_EQ(system.prompts, 0);
    EXPECT_EQ(clock.elapsed(), Clock::duration::zero());
}

TEST(CheckAccessibility, GrantedDuringPollingStopsPolling) {
    FakeSystemServices system;
    VirtualClock clock;
    int answers = 0;
    // Call 1 is the check before the prompt; calls 2, 3 and 4 follow one second apart, which makes
    // the three seconds below.
    system.trusted = [&] { return ++answers == 4; };  // the third poll says yes
    EXPECT_TRUE(_check_accessibility(system, clock));
    EXPECT_EQ(system.prompts, 1);
    EXPECT_EQ(clock.elapsed(), std::chrono::seconds(3));
}

TEST(CheckAccessibility, TenOneSecondPollsThenGivesUp) {
    FakeSystemServices system;
    VirtualClock clock;
    system.trusted = [] { return false; };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(_check_accessibility(system, clock));
    const auto out = testing::internal::GetCapturedStdout();
    // One check before the prompt plus ten polls, each after a second on the virtual clock.
    EXPECT_EQ(system.trust_checks, 11);
    EXPECT_EQ(clock.elapsed(), std::chrono::seconds(10));
    EXPECT_EQ(out,
              "[Permissions] Accessibility not yet granted -- macOS prompt shown\n"
              "[Permissions] Accessibility not granted -- hotkey will be unavailable\n");
}

TEST(CheckAccessibility, OnLinuxTheLogSpeaksOfTheXServerNotOfAMacPrompt) {
    FakeSystemServices system;
    VirtualClock clock;
    system.trusted = [] { return false; };
    testing::internal::CaptureStdout();
    // The third argument changes the first line alone; the closing line is the same as with the
    // default wording.
    EXPECT_FALSE(_check_accessibility(system, clock, KeyWording::for_platform(Platform::linux_desktop)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Permissions] Keyboard access not yet available -- waiting for the X server's XInput2 and XTest\n"
              "[Permissions] Accessibility not granted -- hotkey will be unavailable\n");
}

TEST(CheckAccessibility, AFailingCheckCountsAsNoPermission) {
    FakeSystemServices system;
    VirtualClock clock;
    // The return type is written out because a body that only throws would be deduced as void.
    system.trusted = []() -> bool { throw std::runtime_error("no X display"); };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(_check_accessibility(system, clock));
    // This one line is the whole log, without the waiting message, so an exception in the first
    // check ends the attempt without polling.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Permissions] Could not check accessibility: no X display\n");
}

// ---- play_sound ----

TEST(PlaySound, FilePathWinsOverTheSystemSoundAndEmptyPathFallsBack) {
    FakeSystemServices system;
    play_sound(system, "Tink", std::filesystem::path("/tmp/start.mp3"));
    play_sound(system, "Pop", std::filesystem::path());
    play_sound(system, "Basso");
    // The fake records files by path and system sounds with a "system:" prefix, which shows that
    // the first call never played Tink and that an empty path counts as none.
    EXPECT_EQ(system.sounds(), (std::vector<std::string>{"/tmp/start.mp3", "system:Pop", "system:Basso"}));
}

}  // namespace
}  // namespace quillory::test
