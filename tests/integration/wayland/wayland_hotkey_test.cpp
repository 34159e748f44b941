// The hotkey in a Wayland session, end to end: the real quillory binary, the real portal
// front-end with a mock GlobalShortcuts back-end (the desktop's side), headless Sway running
// bindings on real key events from wtype, speech played into the sound server, and the
// upload reaching a Groq stand-in on loopback. There is no X server: the app runs on Qt's
// Wayland platform.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "wayland_app_test.h"
#include "../app/tray_host.h"
#include "../e2e/groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WaylandHotkey : public WaylandAppTest {};

TEST_F(WaylandHotkey, ThePortalBindsTheThreeModesAndItsPressAndReleaseRecord) {
    groq.script("front center", "Front center.");
    start_app();
    EXPECT_NE(app->stderr_text().find("[Platform] Wayland session (XDG_SESSION_TYPE=wayland); hotkey: GlobalShortcuts portal; "
                                      "keystrokes: virtual keyboard (zwp_virtual_keyboard_v1); clipboard: data control "
                                      "(zwlr_data_control_manager_v1); "
                                      "focused app: Sway IPC\n"),
              std::string::npos)
        << output();
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] The desktop's shortcuts: dictate: Menu, command: Shift+Menu, friendly: Alt+Menu", 20s))
        << output();
    std::this_thread::sleep_for(1200ms);  // the pre-roll fills

    portal_mock("Press", "string:dictate");
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording started (Menu held)", 10s)) << output();
    speak();
    portal_mock("Release", "string:dictate");
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording stopped (Menu released)", 10s)) << output();
    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << output();
    EXPECT_EQ(groq.uploads().at(0).authorization, std::string("Bearer ") + GROQ_KEY);

    // The other two modes, through the same session; a repeated Activated is one press.
    struct Mode {
        const char* id;
        const char* started;
        const char* stopped;
    };
    for (const Mode mode : {Mode{"command", "[Hotkey] Command mode started (Shift+Menu held)", "[Hotkey] Command mode stopped (Menu released)"},
                            Mode{"friendly", "[Hotkey] Friendly mode started (Alt+Menu held)", "[Hotkey] Friendly mode stopped (Menu released)"}}) {
        // The controller forgets the listener's press once it has handled the previous stop;
        // a user's next press comes well after that.
        std::this_thread::sleep_for(500ms);
        portal_mock("Press", std::string("string:") + mode.id);
        portal_mock("Press", std::string("string:") + mode.id);
        ASSERT_TRUE(app->wait_for_stdout(mode.started, 10s)) << output();
        std::this_thread::sleep_for(600ms);  // holding the key is the user's part
        portal_mock("Release", std::string("string:") + mode.id);
        ASSERT_TRUE(app->wait_for_stdout(mode.stopped, 10s)) << output();
    }
    const std::string log = app->stdout_text();
    for (const char* once : {"Recording started", "Command mode started", "Friendly mode started"}) {
        EXPECT_EQ(log.find(once), log.rfind(once)) << once << " more than once:" << output();
    }
    EXPECT_TRUE(app->running()) << output();
}

TEST_F(WaylandHotkey, ALostReleaseEndsTheRecordingAtTheMaximumLengthAndTheNextPressCounts) {
    groq.script("front center", "Front center.");
    start_app({{"QUILLORY_MAX_RECORDING_SECONDS", "3"}});
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] The desktop's shortcuts: dictate: Menu", 20s)) << output();
    std::this_thread::sleep_for(1200ms);  // the pre-roll fills

    portal_mock("Press", "string:dictate");
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording started (Menu held)", 10s)) << output();
    speak();
    portal_mock("Press", "string:dictate");  // a repeat, not a second recording
    // No Deactivated comes.
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] The recording reached its maximum length (3 s) without a release", 10s))
        << output();
    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << output();

    // The desktop's next Activated, once the held press has outlived a recording, is a new press.
    std::this_thread::sleep_for(500ms);
    portal_mock("Press", "string:dictate");
    const auto started_twice = [&] {
        const std::string log = app->stdout_text();
        const std::string started = "[Hotkey] Recording started (Menu held)";
        return log.find(started) != log.rfind(started);
    };
    for (int i = 0; i < 100 && !started_twice(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(started_twice()) << output();
    speak();
    portal_mock("Release", "string:dictate");
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording stopped (Menu released)", 10s)) << output();
    ASSERT_TRUE(groq.wait_for_uploads(2, 20s)) << output();
    EXPECT_TRUE(app->running()) << output();
}

// The tray on Qt's Wayland platform: a StatusNotifierItem over D-Bus whose menu is read and
// chosen as a panel does.
class WaylandTray : public WaylandHotkey {
protected:
    void SetUp() override {
        WaylandHotkey::SetUp();
        if (IsSkipped()) return;
        ensure_qt_application();
        ASSERT_TRUE(host.claim()) << "could not play the status-notifier host";
    }

    // Starts the app and waits, serving the host, until its menu is published.
    void start_with_tray() {
        app = std::make_unique<ProgramRun>(
            quillory_binary(), std::vector<std::string>{},
            std::map<std::string, std::optional<std::string>>{{"QUILLORY_GROQ_API_URL", groq.base_url()},
                                                              {"XDG_CONFIG_HOME", config_home.path().string()}});
        ASSERT_TRUE(spin_until([&] { return menu.find({"Quit"}).has_value() || !app->running(); }, 60s)) << output();
        ASSERT_TRUE(app->running()) << output();
    }
    bool wait_for_log(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        return spin_until([&] { return app->stdout_text().find(text) != std::string::npos; }, timeout);
    }
    bool wait_for_record_title(const std::string& title) {
        return spin_until(
            [&] {
                const auto entries = menu.entries();
                return !entries.empty() && entries.front().label.toStdString() == title;
            },
            20s);
    }
    std::vector<std::string> setup_items() {
        std::vector<std::string> shown;
        const auto entries = menu.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].label != QStringLiteral("Hotkey Setup") || !entries[i].visible) continue;
            for (std::size_t j = i + 1; j < entries.size() && entries[j].depth > entries[i].depth; ++j) {
                if (entries[j].visible) shown.push_back(entries[j].label.toStdString());
            }
        }
        return shown;
    }

    TrayHost host;
    TrayMenu menu{host};
};

TEST_F(WaylandTray, TheMenuNamesTheBoundTriggerFollowsItsChangeAndCopiesSwayBindings) {
    start_with_tray();
    ASSERT_TRUE(wait_for_record_title("Start Recording  (Menu)")) << "the trigger the desktop bound" << output();
    portal_mock("ChangeTrigger", "string:dictate string:Ctrl+F9");
    ASSERT_TRUE(wait_for_record_title("Start Recording  (Ctrl+F9)")) << output();

    // Sway runs here: its bindings are offered, and Sway takes every line of them.
    EXPECT_EQ(setup_items(), std::vector<std::string>{"Copy Sway Bindings"}) << output();
    ASSERT_TRUE(menu.click({"Settings", "Hotkey Setup", "Copy Sway Bindings"}));
    // Sway's clipboard is written through data control: the lines are copied, and another
    // client pastes them.
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Copied the Sway bindings:", 20s)) << output();
    const std::string log = app->stdout_text();
    int status = 0;
    const std::string pasted = run_command("wl-paste --no-newline", status);
    EXPECT_NE(pasted.find("bindsym --no-repeat Menu exec "), std::string::npos) << pasted;
    const std::size_t from = log.find("bindsym --no-repeat Menu exec ");
    ASSERT_NE(from, std::string::npos) << output();
    std::size_t at = from;
    for (int line = 0; line < 6; ++line) {
        const std::size_t end = log.find('\n', at);
        const std::string binding = log.substr(at, end - at);
        EXPECT_EQ(run_command("swaymsg -- " + shell_quote(binding) + " >/dev/null"), 0) << binding;
        at = end + 1;
    }
    EXPECT_TRUE(app->running()) << output();
}

TEST_F(WaylandTray, ADeclinedBindingIsToldOnceAndBoundAgainFromTheMenu) {
    portal_mock("SetBindResponse", "uint32:1");
    start_with_tray();
    ASSERT_TRUE(wait_for_log("[Hotkey] The shortcuts were not set up: the desktop's dialog was declined.")) << output();
    const std::string told = "the desktop's dialog was declined. To be asked again, choose Settings > Hotkey Setup > Bind Shortcuts Again";
    const std::vector<std::string> declined_items{"Copy Sway Bindings", "Bind Shortcuts Again"};
    ASSERT_TRUE(spin_until([&] { return setup_items() == declined_items; }, 20s)) << output();
    EXPECT_TRUE(wait_for_record_title("Start Recording  (\u2630 Menu)")) << "nothing bound: the key's own label";

    // This time the user accepts.
    portal_mock("SetBindResponse", "uint32:0");
    ASSERT_TRUE(menu.click({"Settings", "Hotkey Setup", "Bind Shortcuts Again"}));
    ASSERT_TRUE(wait_for_log("[Hotkey] The desktop's shortcuts: dictate: Menu, command: Shift+Menu, friendly: Alt+Menu")) << output();
    EXPECT_TRUE(wait_for_record_title("Start Recording  (Menu)")) << output();
    EXPECT_TRUE(spin_until([&] { return setup_items() == std::vector<std::string>{"Copy Sway Bindings"}; }, 20s)) << output();
    const std::string log = app->stdout_text();
    EXPECT_EQ(log.find(told), log.rfind(told)) << "said once" << output();
    EXPECT_TRUE(app->running()) << output();
}

// Sway's own bindings run the control commands on real key events (wtype's virtual keyboard).
TEST_F(WaylandHotkey, SwayBindingsOnRealKeyEventsStartAndStopARecording) {
    groq.script("front center", "Front center.");
    start_app();
    const std::string quillory = quillory_binary().string();
    for (const std::string& binding : {"bindsym --no-repeat Menu exec " + quillory + " --press dictate",
                                      "bindsym --release Menu exec " + quillory + " --release dictate"}) {
        ASSERT_EQ(run_command("swaymsg -- " + shell_quote(binding) + " >/dev/null"), 0) << binding;
    }
    std::this_thread::sleep_for(1200ms);  // the pre-roll fills
    // One virtual keyboard holds Menu down for the length of the speech, then lets it go.
    ASSERT_EQ(run_command("(wtype -P Menu -s 3500 -p Menu &) ; sleep 0.5; paplay " + shell_quote(ALSA_VOICE.string())), 0);
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Control command --press dictate", 10s)) << output();
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording started (Menu held)", 10s)) << output();
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] Recording stopped (Menu released)", 15s)) << output();
    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << output();
}

TEST(WaylandControlCommands, AreRefusedOrTurnedAwayWithTheirExitStatus) {
    QUILLORY_REQUIRE_RIG("wayland");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--press", "dictate"}, 3, "quillory: Quillory is not running, so nothing received --press dictate\n"},
        {{"--toggle", "friendly"}, 3, "quillory: Quillory is not running, so nothing received --toggle friendly\n"},
        {{"--press", "shout"}, 2, "quillory: --press needs a mode: dictate, command or friendly\nUsage: quillory"},
        {{"--bogus"}, 2, "quillory: unknown option '--bogus'\nUsage: quillory"},
    };
    for (const Case& c : cases) {
        ProgramRun run(quillory_binary(), c.arguments);
        EXPECT_EQ(run.wait_for_exit(10s), c.status) << c.arguments[0] << " " << run.stderr_text();
        EXPECT_EQ(run.stderr_text().rfind(c.message, 0), 0u) << run.stderr_text();
        EXPECT_EQ(run.stdout_text(), "");
    }
}

}  // namespace
}  // namespace quillory::test
