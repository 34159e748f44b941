// The choice of backends at start, with the real binary: a Wayland desktop with neither a
// shortcuts portal nor bindings (a real headless Weston on a bus without any portal), and the
// override variable either way. The Sway session with the portal is the hotkey test's start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::map<std::string, std::optional<std::string>>;

// A headless Weston (no input devices, no layer-shell, no bindings) and a session bus of its
// own with no portal on it, for one test.
class BareWestonSession {
public:
    BareWestonSession()
        : _weston("/usr/bin/weston", {"--backend=headless-backend.so", "--socket=quillory-weston", "--idle-time=0"},
                  Env{{"XDG_RUNTIME_DIR", owner_only(_runtime)}, {"WAYLAND_DISPLAY", std::nullopt}}),
          _bus("/usr/bin/dbus-daemon", {"--config-file=" + bus_config().string(), "--nofork", "--print-address=1"}) {
        for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(50ms);
    }

    bool ready() const { return fs::exists(socket()) && !bus_address().empty(); }
    fs::path socket() const { return _runtime / "quillory-weston"; }
    std::string bus_address() const {
        std::string address = _bus.stdout_text();
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
        return address;
    }
    std::string weston_log() const { return _weston.stderr_text() + _weston.stdout_text(); }

private:
    // A runtime folder as the compositor wants it: its owner's alone.
    static std::string owner_only(const ScratchDir& folder) {
        fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::replace);
        return folder.path().string();
    }

    // A session bus that starts no service on demand: nothing answers for a portal, the
    // keyring or notifications, and asking for them fails at once.
    fs::path bus_config() {
        const fs::path file = _runtime / "bus.conf";
        std::ofstream(file) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:dir=" + _runtime.path().string() + "</listen>\n"
                               "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/><allow receive_sender=\"*\"/><allow user=\"*\"/></policy>"
                               "</busconfig>\n";
        return file;
    }

    ScratchDir _runtime;
    ProgramRun _weston;
    ProgramRun _bus;
};

struct ChoiceCase {
    const char* name;
    bool bare_weston;  // the app runs on the bare Weston session instead of the rig's Sway
    Env env;
    std::optional<int> exit_status;  // nullopt: the app keeps running
    std::string stderr_line;         // on standard error
    std::string stdout_line;         // on standard output ("" for nothing to check)
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class BackendChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BackendChoice, FollowsTheSessionAndSaysWhatIsMissing) {
    QUILLORY_REQUIRE_RIG("wayland");
    const ChoiceCase& c = GetParam();
    ScratchDir config_home;
    fs::create_directories(config_home / "Quillory");
    std::ofstream(config_home / "Quillory" / "preferences.json") << R"({"onboarded": true})";
    Env env = c.env;
    env["XDG_CONFIG_HOME"] = config_home.path().string();
    env["QUILLORY_GROQ_API_URL"] = "http://127.0.0.1:1";
    std::unique_ptr<BareWestonSession> weston;
    if (c.bare_weston) {
        weston = std::make_unique<BareWestonSession>();
        ASSERT_TRUE(weston->ready()) << weston->weston_log();
        env["WAYLAND_DISPLAY"] = weston->socket().string();
        env["DBUS_SESSION_BUS_ADDRESS"] = weston->bus_address();
        env["XDG_CURRENT_DESKTOP"] = "weston";
        env["SWAYSOCK"] = std::nullopt;
    }
    ProgramRun app(quillory_binary(), {}, env);
    const auto output = [&] {
        return "\n--- stdout:\n" + app.stdout_text() + "\n--- stderr:\n" + app.stderr_text() +
               (weston ? "\n--- weston:\n" + weston->weston_log() : std::string());
    };
    if (c.exit_status) {
        EXPECT_EQ(app.wait_for_exit(60s), c.exit_status) << output();
    } else {
        ASSERT_TRUE(app.wait_for_stdout("Quillory is running in the menu bar", 60s)) << output();
        if (!c.stdout_line.empty()) {
            EXPECT_TRUE(app.wait_for_stdout(c.stdout_line, 10s)) << output();
        }
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(app.running()) << output();
    }
    EXPECT_NE(app.stderr_text().find(c.stderr_line), std::string::npos) << output();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackendChoice,
    ::testing::Values(
        ChoiceCase{"wayland_without_portal_or_bindings",
                   true,
                   {},
                   std::nullopt,
                   "[Platform] Wayland session (XDG_SESSION_TYPE=wayland); hotkey: none (control commands only); "
                   "keystrokes: none; clipboard: none (no data control and no X server); focused app: none\n",
                   "[Hotkey] Quillory cannot see the hotkey in this Wayland session: the desktop offers no "
                   "global-shortcuts portal. Bind a key in your desktop's shortcut settings to run quillory --press "
                   "dictate on press and quillory --release dictate on release"},
        ChoiceCase{"override_to_wayland_in_a_session_called_x11",
                   false,
                   {{"XDG_SESSION_TYPE", "x11"}, {"QUILLORY_SESSION", "wayland"}},
                   std::nullopt,
                   "[Platform] Wayland session (QUILLORY_SESSION=wayland); hotkey: GlobalShortcuts portal",
                   ""},
        // A wlroots compositor without an IPC we know: its list of windows names the focused app.
        ChoiceCase{"wlroots_without_ipc_names_the_focus_from_its_list_of_windows",
                   false,
                   {{"SWAYSOCK", std::nullopt}, {"XDG_CURRENT_DESKTOP", "river"}},
                   std::nullopt,
                   "; focused app: wlr foreign-toplevel\n",
                   ""},
        // The user's word stands even where it is wrong: no X server answers, so the hotkey is
        // said to be unavailable, and the app runs on.
        ChoiceCase{"override_to_x11_without_an_x_server",
                   false,
                   {{"QUILLORY_SESSION", "x11"}},
                   std::nullopt,
                   "[Platform] X11 session (QUILLORY_SESSION=x11); hotkey: X11 keyboard events",
                   "[Permissions] Accessibility not granted -- hotkey will be unavailable"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
