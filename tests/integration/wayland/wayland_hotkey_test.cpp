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

#include "../app/stored_key.h"
#include "../e2e/groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_wayland_test_key";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Calls a test method of the mock portal back-end (the desktop's side of the portal).
void portal_mock(const std::string& method, const std::string& arguments = "") {
    const std::string command = "dbus-send --session --print-reply --dest=" + env("QUILLORY_RIG_PORTAL_MOCK") +
                                " /org/freedesktop/portal/desktop org.freedesktop.DBus.Mock." + method + " " +
                                arguments + " >/dev/null";
    ASSERT_EQ(run_command(command), 0) << command;
}

class WaylandHotkey : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("wayland");
        QUILLORY_REQUIRE_RIG("audio");
        QUILLORY_REQUIRE_RIG("keyring");
        key = std::make_unique<StoredKey>(GROQ_KEY);
        fs::create_directories(config_home.path() / "Quillory");
        std::ofstream(config_home.path() / "Quillory" / "preferences.json") << R"({"onboarded": true})";
        portal_mock("SetBindResponse", "uint32:0");
    }

    void start_app() {
        app = std::make_unique<ProgramRun>(
            quillory_binary(), std::vector<std::string>{},
            std::map<std::string, std::optional<std::string>>{{"QUILLORY_GROQ_API_URL", groq.base_url()},
                                                              {"XDG_CONFIG_HOME", config_home.path().string()}});
        ASSERT_TRUE(app->wait_for_stdout("Quillory is running in the menu bar", 60s)) << output();
    }

    // Speech into the microphone while the hotkey is held.
    void speak() { ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0); }

    std::string output() const {
        return app ? "\n--- app stdout:\n" + app->stdout_text() + "\n--- app stderr:\n" + app->stderr_text() : "";
    }

    void TearDown() override {
        if (app && app->running()) {
            app->send_signal(SIGTERM);
            app->wait_for_exit(10s);
        }
    }

    ScratchDir config_home;
    GroqStandIn groq;
    std::unique_ptr<StoredKey> key;
    std::unique_ptr<ProgramRun> app;
};

TEST_F(WaylandHotkey, ThePortalBindsTheThreeModesAndItsPressAndReleaseRecord) {
    groq.script("front center", "Front center.");
    start_app();
    EXPECT_NE(app->stderr_text().find("[Platform] Wayland session (XDG_SESSION_TYPE=wayland); hotkey: GlobalShortcuts portal; "
                                      "keystrokes: none; clipboard: Qt (Wayland); focused app: none\n"),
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

TEST_F(WaylandHotkey, ADeclinedBindingIsToldOnceWithHowToBindAgain) {
    portal_mock("SetBindResponse", "uint32:1");
    start_app();
    ASSERT_TRUE(app->wait_for_stdout("[Hotkey] The shortcuts were not set up: the desktop's dialog was declined.", 20s))
        << output();
    std::this_thread::sleep_for(500ms);
    const std::string log = app->stdout_text();
    const std::string told = "the desktop's dialog was declined. Quit and start Quillory again";
    EXPECT_EQ(log.find(told), log.rfind(told)) << output();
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
