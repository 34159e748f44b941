#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/onboarding/onboarding.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_overlay.h"
#include "fakes/fake_system_services.h"
#include "support/capture_stdout.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* MAC_PANE = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* WELCOME_MAC =
    "Turn your voice into text instantly.\n\nHere's how it works:\n1. Hold the Globe key (fn) and speak\n2. Release to "
    "paste the transcription\n\nLet's get you set up in a few quick steps.";
constexpr const char* GLOBE_KEY_TIP =
    "Holding \U0001F310 also does what macOS is set to do with it (emoji picker, input source or dictation). To stop "
    "that, open System Settings \u203A Keyboard and set \"Press \U0001F310 key to\" to \"Do Nothing\".";
constexpr const char* STEP_ONE_MAC =
    "Quillory needs Accessibility permission to detect your hotkey.\n\nClick OK to open System Settings -- toggle "
    "Quillory on, then come back here.";
constexpr const char* STEP_TWO =
    "Quillory uses Groq for fast transcription.\n\nYou'll need a free Groq API key from "
    "https://console.groq.com/keys.\nClick OK to open Settings.";

// The controller as the flow sees it, with the two timers the status menu starts: the
// 2-second poll while the permission is missing and the 1-second guide on a first launch.
class Controller final : public OnboardingSubject {
public:
    explicit Controller(FakeDesktop& desktop) : _desktop(desktop) {}

    bool has_accessibility() const override { return accessibility; }
    void set_has_accessibility(bool granted) override { accessibility = granted; }
    bool has_groq_key() const override { return !groq_key.empty(); }
    void start_hotkey_listener() override {
        if (failing_starts > 0) {
            --failing_starts;
            throw std::runtime_error("no X connection for the listener");
        }
        ++listener_starts;
    }
    void stop_accessibility_poll() override {
        if (poll_timer) _desktop.cancel_timer(*poll_timer);
        poll_timer.reset();
    }
    void remove_setup_item() override { ++setup_item_removals; }
    std::string hotkey_hint() const override { return "\U0001F310 Globe"; }
    void open_settings() override { ++settings_opened; }

    bool accessibility = false;
    std::string groq_key;
    int failing_starts = 0;
    int listener_starts = 0;
    int setup_item_removals = 0;
    int settings_opened = 0;
    std::optional<Desktop::TimerId> poll_timer;

private:
    FakeDesktop& _desktop;
};

class OnboardingTest : public ::testing::Test {
protected:
    void build(Platform platform) {
        onboarding = std::make_unique<Onboarding>(
            desktop, system, hint_island, OnboardingTexts::for_platform(platform),
            Onboarding::Stores{[this] { return first_launch; }, [this] {
                                   ++onboarded_marks;
                                   first_launch = false;
                               }});
    }

    // What the status menu does at start-up.
    void start_timers() {
        if (!controller.accessibility) {
            controller.poll_timer =
                desktop->start_repeating_timer(2s, [this] { onboarding->poll_accessibility(controller); });
        }
        if (first_launch) desktop->start_one_shot_timer(1s, [this] { onboarding->run_onboarding(controller); });
    }

    std::vector<std::string> alert_titles() const {
        std::vector<std::string> titles;
        for (const auto& [title, message] : desktop->alerts) titles.push_back(title);
        return titles;
    }

    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeSystemServices> system = std::make_shared<FakeSystemServices>();
    std::shared_ptr<FakeHintIsland> hint_island = std::make_shared<FakeHintIsland>();
    Controller controller{*desktop};
    bool first_launch = true;
    int onboarded_marks = 0;
    std::unique_ptr<Onboarding> onboarding;
};

TEST_F(OnboardingTest, ThePermissionArrivingSwitchesTheHotkeyOnWithinTwoSeconds) {
    build(Platform::macos);
    first_launch = false;
    bool granted = false;
    system->trusted = [&] { return granted; };
    start_timers();
    std::string output = capture_stdout([&] { desktop->advance(7s); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(controller.listener_starts, 0);

    granted = true;  // at 7 s; the tick at 8 s sees it
    output = capture_stdout([&] { desktop->advance(1s); });
    EXPECT_EQ(output, "[Permissions] Accessibility granted -- enabling hotkey\n");
    EXPECT_TRUE(controller.accessibility);
    EXPECT_EQ(controller.listener_starts, 1);
    EXPECT_EQ(controller.setup_item_removals, 1);
    EXPECT_EQ(hint_island->hides, 1);
    EXPECT_THAT(hint_island->hints, ElementsAre("\U0001F310 Globe"));
    const auto shown = desktop->notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Quillory");
    EXPECT_EQ(shown[0].subtitle, "Permission Granted");
    EXPECT_EQ(shown[0].message, "Hold your hotkey to start recording!");

    const int checks = system->trust_checks;
    desktop->advance(20s);  // the poll has stopped for good
    EXPECT_EQ(system->trust_checks, checks);
    EXPECT_EQ(controller.listener_starts, 1);
    EXPECT_EQ(desktop->live_timers(), 0u);
}

TEST_F(OnboardingTest, APermissionNeverGrantedIsAskedForEveryTwoSecondsInSilence) {
    build(Platform::macos);
    first_launch = false;
    system->trusted = [] { return false; };
    start_timers();
    const std::string output = capture_stdout([&] { desktop->advance(60s); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(system->trust_checks, 30);
    EXPECT_EQ(desktop->live_timers(), 1u);
    EXPECT_THAT(desktop->notifications(), IsEmpty());
}

TEST_F(OnboardingTest, AFailingCheckOrListenerKeepsThePollGoing) {
    build(Platform::linux_desktop);
    first_launch = false;
    int ticks = 0;
    system->trusted = [&] {
        if (++ticks == 1) throw std::runtime_error("X server went away");
        return true;
    };
    controller.failing_starts = 1;
    start_timers();
    EXPECT_EQ(capture_stdout([&] { desktop->advance(2s); }), "");  // the check failed: silent
    EXPECT_FALSE(controller.accessibility);

    const std::string output = capture_stdout([&] { desktop->advance(2s); });
    EXPECT_EQ(output,
              "[Permissions] Accessibility granted -- enabling hotkey\n"
              "[Permissions] Could not start the hotkey listener: no X connection for the listener\n");
    EXPECT_EQ(desktop->live_timers(), 1u);  // still polling
    EXPECT_THAT(desktop->notifications(), IsEmpty());
    EXPECT_EQ(controller.setup_item_removals, 0);

    EXPECT_EQ(capture_stdout([&] { desktop->advance(2s); }), "");
    EXPECT_EQ(controller.listener_starts, 1);
    EXPECT_EQ(desktop->live_timers(), 0u);
    ASSERT_EQ(desktop->notifications().size(), 1u);
    EXPECT_EQ(desktop->notifications()[0].subtitle, "Permission Granted");
}

struct GuideCase {
    std::string name;
    bool first;
    bool accessibility;
    std::string groq_key;
    bool open_system_settings;  // the answer to the permission step
    std::vector<std::string> alerts;
    bool pane_opened;
    bool settings_opened;
    bool all_set;
};

void PrintTo(const GuideCase& c, std::ostream* out) { *out << c.name; }

class GuideTable : public OnboardingTest, public ::testing::WithParamInterface<GuideCase> {};

TEST_P(GuideTable, EachStepShowsOnlyWhatIsStillMissing) {
    const GuideCase& c = GetParam();
    build(Platform::macos);
    first_launch = c.first;
    controller.accessibility = c.accessibility;
    controller.groq_key = c.groq_key;
    system->trusted = [] { return false; };
    desktop->answer_alert = [&](const std::string& title) {
        return title != "Step 1: Accessibility Permission" || c.open_system_settings;
    };
    desktop->start_one_shot_timer(1s, [this] { onboarding->run_onboarding(controller); });
    desktop->advance(999ms);
    EXPECT_THAT(desktop->alerts, IsEmpty());
    desktop->advance(1ms);

    EXPECT_EQ(alert_titles(), c.alerts);
    EXPECT_EQ(system->opened_urls, c.pane_opened ? std::vector<std::string>{MAC_PANE} : std::vector<std::string>{});
    EXPECT_EQ(controller.settings_opened, c.settings_opened ? 1 : 0);
    EXPECT_EQ(onboarded_marks, c.first ? 1 : 0);
    const auto shown = desktop->notifications();
    if (c.all_set) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].subtitle, "You're all set!");
        EXPECT_EQ(shown[0].message, "Hold the Globe key and speak to transcribe.");
    } else {
        EXPECT_THAT(shown, IsEmpty());
    }
    desktop->advance(10s);
    EXPECT_EQ(desktop->alerts.size(), c.alerts.size());  // the guide runs once
}

const std::string WELCOME = "Welcome to Quillory!";
const std::string STEP_ONE = "Step 1: Accessibility Permission";
const std::string WAITING = "Waiting for Permission";
const std::string STEP_TWO_TITLE = "Step 2: Set Up API Key";

INSTANTIATE_TEST_SUITE_P(
    Guide, GuideTable,
    ::testing::Values(
        GuideCase{"ReadyUserOnlyWelcomedThenAllSet", true, true, "gsk_stored", true, {WELCOME}, false, false, true},
        GuideCase{"NewUserOpensSystemSettings", true, false, "", true,
                  {WELCOME, STEP_ONE, WAITING, STEP_TWO_TITLE}, true, true, false},
        GuideCase{"NewUserSkipsThePermission", true, false, "", false, {WELCOME, STEP_ONE, STEP_TWO_TITLE}, false,
                  true, false},
        GuideCase{"KeyButNoHotkeyIsNotAllSet", true, false, "gsk_stored", false, {WELCOME, STEP_ONE}, false, false,
                  false},
        GuideCase{"PermissionButNoKey", true, true, "", true, {WELCOME, STEP_TWO_TITLE}, false, true, false},
        GuideCase{"LaterLaunchSkipsWelcomeAndMark", false, false, "", false, {STEP_ONE, STEP_TWO_TITLE}, false, true,
                  false}),
    [](const auto& param_info) { return param_info.param.name; });

// A new user on a Mac who answers "Open System Settings"; the app quits while one alert is open.
struct QuitCase {
    std::string quit_at;
    std::vector<std::string> alerts;
    bool pane_opened;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.quit_at; }

class QuitDuringGuide : public OnboardingTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringGuide, EndsTheGuideThereAndLeavesItForTheNextLaunch) {
    const QuitCase& c = GetParam();
    build(Platform::macos);
    system->trusted = [] { return false; };
    desktop->answer_alert = [&](const std::string& title) {
        if (title == c.quit_at) desktop->quit();
        return true;
    };
    onboarding->run_onboarding(controller);
    EXPECT_EQ(alert_titles(), c.alerts);
    EXPECT_EQ(system->opened_urls, c.pane_opened ? std::vector<std::string>{MAC_PANE} : std::vector<std::string>{});
    EXPECT_EQ(controller.settings_opened, 0);
    EXPECT_EQ(onboarded_marks, 0);
    EXPECT_TRUE(first_launch);
    EXPECT_THAT(desktop->notifications(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Guide, QuitDuringGuide,
                         ::testing::Values(QuitCase{WELCOME, {WELCOME}, false},
                                           QuitCase{STEP_ONE, {WELCOME, STEP_ONE}, false},
                                           QuitCase{WAITING, {WELCOME, STEP_ONE, WAITING}, true},
                                           QuitCase{STEP_TWO_TITLE, {WELCOME, STEP_ONE, WAITING, STEP_TWO_TITLE}, true}),
                         [](const auto& param_info) {
                             std::string name;
                             for (const char ch : param_info.param.quit_at) {
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

TEST_F(OnboardingTest, MacTextsAndButtonsAreTheSystemsOwn) {
    build(Platform::macos);
    system->trusted = [] { return false; };
    onboarding->run_onboarding(controller);
    ASSERT_EQ(desktop->alerts.size(), 4u);
    EXPECT_EQ(desktop->alerts[0].second, std::string(WELCOME_MAC) + "\n\n" + GLOBE_KEY_TIP);
    EXPECT_EQ(desktop->alerts[1].second, STEP_ONE_MAC);
    EXPECT_EQ(desktop->alert_buttons[1].ok, "Open System Settings");
    EXPECT_EQ(desktop->alert_buttons[1].cancel, "Skip for now");
    EXPECT_EQ(desktop->alerts[2].second, "After toggling Quillory on in System Settings, click OK to continue.");
    EXPECT_EQ(desktop->alerts[3].second, STEP_TWO);
    for (const std::size_t single : {0u, 2u, 3u}) {
        EXPECT_EQ(desktop->alert_buttons[single].ok, "");
        EXPECT_EQ(desktop->alert_buttons[single].cancel, "");
    }
}

TEST_F(OnboardingTest, OnLinuxTheTextsNameTheMenuKeyAndSayWhatTheXServerLacks) {
    build(Platform::linux_desktop);
    system->trusted = [] { return false; };
    system->missing_access = "the X server does not offer XTest";
    controller.groq_key = "gsk_stored";
    onboarding->run_onboarding(controller);
    ASSERT_EQ(alert_titles(), (std::vector<std::string>{WELCOME, "Step 1: Keyboard Access"}));
    EXPECT_THAT(desktop->alerts[0].second, HasSubstr("1. Hold the Menu key and speak\n"));
    EXPECT_THAT(desktop->alerts[0].second, ::testing::Not(HasSubstr("Globe")));
    EXPECT_THAT(desktop->alerts[0].second, ::testing::Not(HasSubstr("Do Nothing")));
    EXPECT_THAT(desktop->alerts[1].second, HasSubstr("Missing here: the X server does not offer XTest."));
    EXPECT_THAT(desktop->alerts[1].second, ::testing::Not(HasSubstr("System Settings")));
    EXPECT_EQ(desktop->alert_buttons[1].cancel, "");  // nothing to open, so nothing to skip
    EXPECT_THAT(system->opened_urls, IsEmpty());
    EXPECT_THAT(desktop->notifications(), IsEmpty());  // the hotkey does not work yet

    // Trusted on a later launch's first run: nothing to say about access, and all set.
    first_launch = true;
    desktop->alerts.clear();
    system->trusted = [] { return true; };
    controller.accessibility = true;
    onboarding->run_onboarding(controller);
    EXPECT_EQ(alert_titles(), std::vector<std::string>{WELCOME});
    ASSERT_EQ(desktop->notifications().size(), 1u);
    EXPECT_EQ(desktop->notifications()[0].message, "Hold the Menu key and speak to transcribe.");
}

TEST_F(OnboardingTest, ThePermissionItemOpensThePaneOrSaysWhatIsMissing) {
    build(Platform::macos);
    onboarding->open_accessibility_settings();
    EXPECT_EQ(system->opened_urls, std::vector<std::string>{MAC_PANE});
    EXPECT_THAT(desktop->alerts, IsEmpty());

    build(Platform::linux_desktop);
    system->trusted = [] { return false; };
    system->missing_access = "no connection to the X server";
    onboarding->open_accessibility_settings();
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_THAT(desktop->alerts[0].second, HasSubstr("Missing here: no connection to the X server."));
    system->trusted = [] { return true; };
    onboarding->open_accessibility_settings();
    EXPECT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(system->opened_urls.size(), 1u);
}

}  // namespace
}  // namespace quillory::test
