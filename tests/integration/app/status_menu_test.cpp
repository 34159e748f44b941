// The real binary's status menu as a desktop panel sees it: read and clicked over D-Bus
// (StatusNotifierItem and dbusmenu), with real preference files, a real autostart folder,
// real synthetic keys in Xvfb and the notifications the rig's daemon prints.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/lifecycle/autostart_entry.h"
#include "stored_key.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"
#include "tray_host.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const fs::path QUILLORY = quillory_binary();

// X key codes of the rig's keymap: the Menu key stands in for Globe.
constexpr int MENU_KEY = 135;
constexpr int RIGHT_ALT_KEY = 108;

const std::string MENU_HINT = "\u2630 Menu";

bool key(const char* action, int keycode) {
    int status = 1;
    run_command(std::string("xdotool ") + action + " " + std::to_string(keycode), status);
    return status == 0;
}

// X key codes of keys the dialogs are driven with.
constexpr int RETURN_KEY = 36;
constexpr int TAB_KEY = 23;

std::string shell(const std::string& command, int& status) { return run_command(command, status); }

// The X window titled exactly `title`, waiting up to thirty seconds; empty when none appears.
std::string wait_for_window(const std::string& title) {
    int status = 1;
    const std::string found = shell("timeout 30 xdotool search --sync --name '^" + title + "$'", status);
    return status == 0 ? found.substr(0, found.find('\n')) : std::string();
}

bool window_gone(const std::string& title) {
    int status = 1;
    shell("xdotool search --onlyvisible --name '^" + title + "$'", status);
    return status != 0;
}

// Types text into the focused window as keystrokes.
bool type_text(const std::string& text) {
    int status = 1;
    shell("xdotool type --delay 15 '" + text + "'", status);
    return status == 0;
}

bool focus(const std::string& window) {
    int status = 1;
    shell("xdotool windowfocus --sync " + window, status);
    return status == 0;
}

// With QUILLORY_SCREENSHOT_DIR set, saves the window as <name>.png there (for the docs).
void screenshot(const std::string& window, const std::string& name) {
    const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR");
    if (!folder) return;
    int status = 1;
    shell("import -window " + window + " '" + std::string(folder) + "/" + name + ".png'", status);
}

std::string notifications_log() {
    const std::string file = rig_state_file("notifications.log");
    return file.empty() ? std::string() : read_file(file);
}

// ---- what the menu shows ----

// What differs between the layouts below; the rest of the menu is always the same.
struct Shown {
    bool permission_item = false;
    std::string record_hint = MENU_HINT;
    bool globe_checked = true;
    bool right_alt_checked = false;
    bool launch_at_login = false;
    bool watermark = false;
    bool speak = false;
    Lines snippets = {"    disabled: No snippets yet"};
};

// One line per entry, so that a failure shows the lines that differ.
std::string as_text(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::string mark(bool checked) { return checked ? "[x] " : "[ ] "; }

// The whole menu, top to bottom, in the notation of layout_lines.
Lines expected_layout(const Shown& shown) {
    Lines lines;
    if (shown.permission_item) lines.insert(lines.end(), {"\u26A0\uFE0F Keyboard Access Unavailable", "---"});
    lines.insert(lines.end(), {"Start Recording  (" + shown.record_hint + ")",
                               "disabled: Paste Last Transcript",  // nothing dictated yet
                               "History...",
                               "[ ] Keep History",
                               "---",
                               "[x] AI Cleanup",
                               "AI Commands",
                               "  Fix Grammar",
                               "  Make Professional",
                               "  Make Casual",
                               "  Summarize",
                               "  Respond to This",
                               "  YouTube Summary",
                               "  Read Aloud",
                               "  Add Selection to Vocabulary",
                               "  ---",
                               "  disabled: Voice Command (Shift+Menu)",
                               "Settings",
                               "  Translate To"});
    for (const char* language :
         {"Off", "English", "Spanish", "French", "German", "Portuguese", "Chinese", "Japanese", "Korean"}) {
        lines.push_back("    " + mark(std::string(language) == "Off") + language);
    }
    lines.insert(lines.end(), {"  Snippets", "    Add Snippet...", "    ---"});
    lines.insert(lines.end(), shown.snippets.begin(), shown.snippets.end());
    lines.insert(lines.end(), {"  Recording Hotkey",
                               "    " + mark(shown.globe_checked) + "PC Keyboard (Menu key)",
                               "    " + mark(shown.right_alt_checked) + "Windows Keyboard (Right Alt)",
                               "  Microphone",
                               "    [x] Always Ready (catches the second before you press)",
                               "    [ ] Open Only While Recording",
                               "    [ ] Ready While You Dictate",
                               "  " + mark(shown.launch_at_login) + "Launch at Login",
                               "  " + mark(shown.watermark) + "Built with my voice \u2726",
                               "  " + mark(shown.speak) + "Speak AI Responses",
                               "  Response Style Rules...",
                               "  Vocabulary...",
                               "  Turn On Notifications",
                               "---",
                               "Check for Updates",
                               "---",
                               "API Keys...",
                               "Quit"});
    return lines;
}

// The lines of one submenu's check-mark items that carry a check mark.
Lines checked_in(const std::vector<TrayMenuEntry>& entries, const QString& submenu) {
    Lines checked;
    bool inside = false;
    int depth = 0;
    for (const auto& entry : entries) {
        if (inside && entry.depth <= depth) break;
        if (!inside && entry.label == submenu) {
            inside = true;
            depth = entry.depth;
            continue;
        }
        if (inside && entry.checked) checked.push_back(entry.label.toStdString());
    }
    return checked;
}

// ---- the running app ----

// A private X server without the XTEST extension: the app cannot send keys there, which is
// what a missing Accessibility permission means on X11. -noreset, as on a desktop where other
// clients stay connected: the app's short probe of the server must not make it reset under the
// connection that follows.
class DisplayWithoutXTest {
public:
    DisplayWithoutXTest()
        : _server("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset", "-extension", "XTEST"}) {}
    // ":<n>", or empty when the server did not come up.
    std::string display() {
        if (!_server.wait_for_stdout("\n", 20s)) return {};
        std::string number = _server.stdout_text();
        number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
        return ":" + number;
    }

private:
    ProgramRun _server;
};

class StatusMenuRig : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_qt_application();
        notifications_before = notifications_log().size();
    }

    fs::path storage() const { return config_home / "Quillory"; }
    fs::path autostart_folder() const { return config_home / "autostart"; }
    fs::path autostart_entry() const { return autostart_folder() / (app_config_for_environment().APP_ID + ".desktop"); }

    // Starts the app and waits until its menu is published with the host; false (with the
    // reason in `failure`) when it is not.
    bool start(std::map<std::string, std::optional<std::string>> env = {}) {
        if (!host.claim()) return fail_with("could not play the status-notifier host");
        returning_user();
        env["XDG_CONFIG_HOME"] = config_home.path().string();
        env["XDG_STATE_HOME"] = state_home.path().string();
        // Nothing here may reach the real service: a closed loopback port.
        env["QUILLORY_GROQ_API_URL"] = "http://127.0.0.1:1";
        app = std::make_unique<ProgramRun>(QUILLORY, std::vector<std::string>{}, env);
        // Without the permission the start waits for it for ten seconds.
        const bool running = spin_until(
            [&] { return output().find("Quillory is running in the menu bar") != std::string::npos || !app->running(); },
            90s);
        if (!running || !app->running()) return fail_with("the app did not start");
        if (!spin_until([&] { return menu.find({"Quit"}).has_value(); }, 30s)) return fail_with("no menu was published");
        return true;
    }

    // The first-run guide has been shown before (its modal alerts are another test's subject);
    // whatever else the test stored stays.
    void returning_user() {
        const fs::path file = storage() / "preferences.json";
        auto preferences = fs::exists(file) ? nlohmann::json::parse(read_file(file)) : nlohmann::json::object();
        preferences["onboarded"] = true;
        write_file(file, preferences.dump());
    }

    bool fail_with(const std::string& reason) {
        failure = reason + (app ? output() : std::string());
        return false;
    }

    std::string output() const {
        return app ? "\n--- app stdout:\n" + app->stdout_text() + "\n--- app stderr:\n" + app->stderr_text() : std::string();
    }

    Lines layout() { return layout_lines(menu.entries()); }

    // Waits until the menu shows `title` as the first entry's label.
    bool wait_for_record_title(const std::string& title, std::chrono::milliseconds timeout = 20s) {
        return spin_until(
            [&] {
                const auto entries = menu.entries();
                return !entries.empty() && entries.front().label.toStdString() == title;
            },
            timeout);
    }

    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        return spin_until([&] { return output().find(text) != std::string::npos; }, timeout);
    }

    // Notifications from this test only: the rig's log is shared by every test it runs.
    std::string new_notifications() const { return notifications_log().substr(notifications_before); }
    bool wait_for_notification(const std::string& summary, const std::string& body) {
        return spin_until(
            [&] {
                const std::string log = new_notifications();
                return log.find("summary: '" + summary + "'") != std::string::npos &&
                       log.find("body: '" + body + "'") != std::string::npos;
            },
            20s);
    }

    ScratchDir config_home;
    ScratchDir state_home;
    TrayHost host;
    TrayMenu menu{host};
    std::unique_ptr<DisplayWithoutXTest> private_display;  // outlives the app shown on it
    std::unique_ptr<ProgramRun> app;
    std::string failure;
    std::size_t notifications_before = 0;
};

// ---- the layout, from what is stored ----

struct LayoutCase {
    const char* name;
    std::string preferences;  // preferences.json; empty: none
    std::string snippets;     // snippets.json; empty: none
    bool autostart_entry = false;
    bool without_permission = false;
    Shown shown;
};

void PrintTo(const LayoutCase& given, std::ostream* out) { *out << given.name; }

class MenuLayout : public StatusMenuRig, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MenuLayout, ShowsEveryItemWithItsCheckMarks) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("bus");
    QUILLORY_REQUIRE_RIG("keyring");
    const auto& given = GetParam();
    if (!given.preferences.empty()) write_file(storage() / "preferences.json", given.preferences);
    if (!given.snippets.empty()) write_file(storage() / "snippets.json", given.snippets);
    if (given.autostart_entry) write_file(autostart_entry(), "[Desktop Entry]\nExec=somewhere-else\n");

    std::map<std::string, std::optional<std::string>> env;
    if (given.without_permission) {
        private_display = std::make_unique<DisplayWithoutXTest>();
        const std::string display = private_display->display();
        ASSERT_FALSE(display.empty()) << "the private X server did not start";
        env["DISPLAY"] = display;
    }
    ASSERT_TRUE(start(env)) << failure;
    EXPECT_EQ(as_text(layout()), as_text(expected_layout(given.shown))) << output();
    if (given.without_permission) {
        EXPECT_NE(output().find("[Permissions] Accessibility not granted"), std::string::npos) << output();
    }
    EXPECT_TRUE(app->running()) << output();
}

const std::string SNIPPETS_JSON = R"([
  {"id": "6f1c1a4e-3b7d-4c56-9a39-2d8f0e1b7c11", "trigger_phrase": "my address", "content": "12 High Street, Springfield 4000"},
  {"id": "a3d9e2f0-8c41-4b7e-b6a2-5f0c9d3e1a22", "trigger_phrase": "sign off", "content": "Kind regards,\nAlex Example 123"}
])";

INSTANTIATE_TEST_SUITE_P(
    Stored, MenuLayout,
    ::testing::Values(
        LayoutCase{"fresh", "", "", false, false, Shown{}},
        LayoutCase{"with_snippets",
                   "",
                   SNIPPETS_JSON,
                   false,
                   false,
                   Shown{.snippets = {"    \"my address\"",
                                      // 32 characters: the first 30 and an ellipsis
                                      "      disabled: Pastes: 12 High Street, Springfield 40...",
                                      "      ---",
                                      "      Delete",
                                      "    \"sign off\"",
                                      // exactly 30 characters: shown whole, line break and all
                                      "      disabled: Pastes: Kind regards,\nAlex Example 123",
                                      "      ---",
                                      "      Delete"}}},
        LayoutCase{"without_permission", "", "", false, true, Shown{.permission_item = true}},
        LayoutCase{"saved_fn_hotkey", R"({"hotkey": "fn"})", "", false, false,
                   Shown{.record_hint = MENU_HINT, .globe_checked = false, .right_alt_checked = false}},
        LayoutCase{"stored_choices", R"({"hotkey": "alt_r", "watermark_enabled": true, "tts_enabled": true})", "", true,
                   false,
                   Shown{.record_hint = "Right Alt",
                         .globe_checked = false,
                         .right_alt_checked = true,
                         .launch_at_login = true,
                         .watermark = true,
                         .speak = true}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- preference commands chosen over D-Bus ----

TEST_F(StatusMenuRig, RightAltChosenFromTheMenuBecomesTheKeyThatRecords) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("keyring");
    QUILLORY_REQUIRE_RIG("notifications");
    QUILLORY_REQUIRE_RIG("audio");
    const StoredKey stored_key("gsk_status_menu_test_key");  // with a key, the hotkey records
    ASSERT_TRUE(start()) << failure;
    const std::string globe_idle = "Start Recording  (" + MENU_HINT + ")";
    const std::string right_alt_idle = "Start Recording  (Right Alt)";

    // ---- before: the Menu key records ----
    ASSERT_TRUE(wait_for_output("[GlobeKey] In-process Menu key monitor ready — hold Menu key to record")) << output();
    ASSERT_TRUE(key("keydown", MENU_KEY));
    EXPECT_TRUE(wait_for_record_title("Stop Recording")) << output();
    ASSERT_TRUE(key("keyup", MENU_KEY));
    ASSERT_TRUE(wait_for_record_title(globe_idle)) << output();
    // The log names the key the user pressed, never the Globe key of a Mac keyboard.
    EXPECT_NE(output().find("[Hotkey] Recording started (Menu held)"), std::string::npos) << output();
    EXPECT_EQ(output().find("Globe held"), std::string::npos) << output();

    // ---- the switch ----
    const std::size_t before_switch = app->stdout_text().size();
    ASSERT_TRUE(menu.click({"Settings", "Recording Hotkey", "Windows Keyboard (Right Alt)"}));
    ASSERT_TRUE(wait_for_record_title(right_alt_idle)) << output();
    EXPECT_EQ(checked_in(menu.entries(), QStringLiteral("Recording Hotkey")), Lines{"Windows Keyboard (Right Alt)"});
    const auto preferences = nlohmann::json::parse(read_file(storage() / "preferences.json"));
    EXPECT_EQ(preferences.value("hotkey", ""), "alt_r") << preferences.dump();
    EXPECT_TRUE(wait_for_notification("Hotkey Changed", "Recording hotkey set to Windows Keyboard (Right Alt)"))
        << new_notifications();
    ASSERT_TRUE(wait_for_output("[HotkeyListener] Listening for alt_r")) << output();
    EXPECT_NE(output().find("[Hotkey] Switched to: alt_r"), std::string::npos) << output();

    // ---- after: the Menu key is an ordinary key again, and right Alt records ----
    ASSERT_TRUE(key("keydown", MENU_KEY));
    ASSERT_TRUE(key("keyup", MENU_KEY));
    ASSERT_TRUE(key("keydown", RIGHT_ALT_KEY));
    EXPECT_TRUE(wait_for_record_title("Stop Recording")) << output();
    ASSERT_TRUE(key("keyup", RIGHT_ALT_KEY));
    EXPECT_TRUE(wait_for_record_title(right_alt_idle)) << output();
    // Every key event reached the app in the order it was sent: a Menu key still watched
    // would have started its recording before right Alt's.
    const std::string since_switch = app->stdout_text().substr(before_switch);
    EXPECT_EQ(since_switch.find("(Menu held)"), std::string::npos) << since_switch;
    EXPECT_NE(since_switch.find("[Hotkey] Recording started"), std::string::npos) << since_switch;
    EXPECT_TRUE(app->running()) << output();
}

TEST_F(StatusMenuRig, KoreanThenOffNotifiesTwiceAndLeavesOneCheckMark) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("notifications");
    ASSERT_TRUE(start()) << failure;
    const QString translate = QStringLiteral("Translate To");

    ASSERT_TRUE(menu.click({"Settings", "Translate To", "Korean"}));
    EXPECT_TRUE(wait_for_notification("Translation", "Translating to Korean")) << new_notifications();
    EXPECT_TRUE(spin_until([&] { return checked_in(menu.entries(), translate) == Lines{"Korean"}; }, 20s))
        << testing::PrintToString(layout());

    ASSERT_TRUE(menu.click({"Settings", "Translate To", "Off"}));
    EXPECT_TRUE(wait_for_notification("Translation", "Translation disabled")) << new_notifications();
    EXPECT_TRUE(spin_until([&] { return checked_in(menu.entries(), translate) == Lines{"Off"}; }, 20s))
        << testing::PrintToString(layout());
    // The target is not a stored preference.
    EXPECT_EQ(nlohmann::json::parse(read_file(storage() / "preferences.json")), nlohmann::json({{"onboarded", true}}));
}

TEST_F(StatusMenuRig, LaunchAtLoginFromTheMenuWritesAndRemovesTheAutostartEntry) {
    QUILLORY_REQUIRE_RIG("display");
    ASSERT_TRUE(start()) << failure;
    const QStringList item{QStringLiteral("Settings"), QStringLiteral("Launch at Login")};
    const auto checked = [&] {
        const auto entry = menu.find(item);
        return entry && entry->checked;
    };

    ASSERT_TRUE(menu.click(item));
    ASSERT_TRUE(spin_until(checked, 20s)) << output();
    ASSERT_TRUE(fs::is_regular_file(autostart_entry()));
    EXPECT_EQ(read_file(autostart_entry()), AutostartEntry::entry_content(fs::canonical(QUILLORY)));

    ASSERT_TRUE(menu.click(item));
    ASSERT_TRUE(spin_until([&] { return !checked(); }, 20s)) << output();
    EXPECT_FALSE(fs::exists(autostart_entry()));
    EXPECT_TRUE(fs::is_directory(autostart_folder()));
}

TEST_F(StatusMenuRig, LaunchAtLoginWithAFileInPlaceOfTheAutostartFolderSaysWhyAndCarriesOn) {
    QUILLORY_REQUIRE_RIG("display");
    write_file(autostart_folder(), "not a folder");
    ASSERT_TRUE(start()) << failure;

    ASSERT_TRUE(menu.click({"Settings", "Launch at Login"}));
    // The reason is logged and shown in an alert, which waits for the user.
    ASSERT_TRUE(wait_for_output("[LaunchAtLogin] Could not change the setting: ")) << output();
    int found = 1;
    const std::string windows = run_command("timeout 30 xdotool search --sync --name '^Launch at Login$'", found);
    ASSERT_EQ(found, 0) << "no alert appeared" << output();
    EXPECT_TRUE(app->running()) << output();
    int pressed = 1;
    run_command("xdotool windowfocus --sync " + windows.substr(0, windows.find('\n')) + " key Return", pressed);
    EXPECT_EQ(pressed, 0);

    // Closed: the menu still answers, the setting reads off, the file is untouched.
    const auto launch = [&] { return menu.find({"Settings", "Launch at Login"}); };
    ASSERT_TRUE(spin_until([&] { return launch().has_value() && !launch()->checked; }, 20s));
    ASSERT_TRUE(menu.click({"AI Cleanup"}));
    EXPECT_TRUE(spin_until(
        [&] {
            const auto cleanup = menu.find({"AI Cleanup"});
            return cleanup && !cleanup->checked;
        },
        20s))
        << "the menu no longer answers after the alert" << output();
    EXPECT_EQ(read_file(autostart_folder()), "not a folder");
    EXPECT_TRUE(app->running()) << output();
}

// ---- the snippet dialogs and the style-rules window, driven with real keys ----

TEST_F(StatusMenuRig, ASnippetIsAddedAndDeletedThroughTheDialogs) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("notifications");
    ASSERT_TRUE(start()) << failure;
    const QString trigger_title = QStringLiteral("\"my address\"");

    // ---- add: the trigger is trimmed and lower-cased, the content keeps its line break ----
    ASSERT_TRUE(menu.click({"Settings", "Snippets", "Add Snippet..."}));
    const std::string trigger_prompt = wait_for_window("Add Snippet - Trigger");
    ASSERT_FALSE(trigger_prompt.empty()) << output();
    ASSERT_TRUE(focus(trigger_prompt));
    ASSERT_TRUE(type_text("  My ADDRESS "));
    screenshot(trigger_prompt, "dialog_snippet_trigger");
    ASSERT_TRUE(key("key", RETURN_KEY));  // "Next"
    const std::string content_prompt = wait_for_window("Add Snippet - Content");
    ASSERT_FALSE(content_prompt.empty()) << output();
    ASSERT_TRUE(focus(content_prompt));
    ASSERT_TRUE(type_text("12 High Street"));
    ASSERT_TRUE(key("key", RETURN_KEY));  // a new line in the content
    ASSERT_TRUE(type_text("Springfield"));
    screenshot(content_prompt, "dialog_snippet_content");
    ASSERT_TRUE(key("key", TAB_KEY));     // to "Create Snippet"
    ASSERT_TRUE(key("key", RETURN_KEY));

    // The body goes out as notification markup, quotes escaped.
    ASSERT_TRUE(wait_for_notification("Snippet Created", "Say &quot;my address&quot; to paste your snippet"))
        << new_notifications();
    const auto stored = nlohmann::json::parse(read_file(storage() / "snippets.json"));
    ASSERT_EQ(stored.size(), 1u) << stored.dump();
    EXPECT_EQ(stored[0].value("trigger_phrase", ""), "my address");
    EXPECT_EQ(stored[0].value("content", ""), "12 High Street\nSpringfield");
    ASSERT_TRUE(spin_until([&] { return menu.find({"Settings", "Snippets", trigger_title}).has_value(); }, 20s))
        << testing::PrintToString(layout());
    EXPECT_TRUE(menu.find({"Settings", "Snippets", trigger_title, "Pastes: 12 High Street\nSpringfield"}).has_value())
        << testing::PrintToString(layout());

    // ---- delete, cancelled: nothing changes ----
    const QStringList delete_item{QStringLiteral("Settings"), QStringLiteral("Snippets"), trigger_title,
                                  QStringLiteral("Delete")};
    ASSERT_TRUE(menu.click(delete_item));
    std::string confirmation = wait_for_window("Delete Snippet");
    ASSERT_FALSE(confirmation.empty()) << output();
    screenshot(confirmation, "dialog_snippet_delete");
    ASSERT_TRUE(focus(confirmation));
    int escaped = 1;
    shell("xdotool key Escape", escaped);  // by name: xdotool reads "9", Escape's code, as the digit
    ASSERT_EQ(escaped, 0);
    ASSERT_TRUE(spin_until([] { return window_gone("Delete Snippet"); }, 20s));
    EXPECT_EQ(nlohmann::json::parse(read_file(storage() / "snippets.json")).size(), 1u);

    // ---- delete, confirmed ("Cancel" has the focus; the other button is "Delete") ----
    ASSERT_TRUE(menu.click(delete_item));
    confirmation = wait_for_window("Delete Snippet");
    ASSERT_FALSE(confirmation.empty()) << output();
    ASSERT_TRUE(focus(confirmation));
    ASSERT_TRUE(key("key", TAB_KEY));
    ASSERT_TRUE(key("key", RETURN_KEY));
    ASSERT_TRUE(wait_for_notification("Snippet Deleted", "&quot;my address&quot; removed")) << new_notifications();
    EXPECT_TRUE(nlohmann::json::parse(read_file(storage() / "snippets.json")).empty());
    EXPECT_TRUE(spin_until([&] { return menu.find({"Settings", "Snippets", "No snippets yet"}).has_value(); }, 20s))
        << testing::PrintToString(layout());
    EXPECT_TRUE(app->running()) << output();
}

TEST_F(StatusMenuRig, StyleRulesTypedInTheWindowAreSavedWithItsButton) {
    QUILLORY_REQUIRE_RIG("display");
    write_file(storage() / "preferences.json", R"({"style_rules": "British English"})");
    ASSERT_TRUE(start()) << failure;

    ASSERT_TRUE(menu.click({"Settings", "Response Style Rules..."}));
    const std::string window = wait_for_window("Response Style Rules");
    ASSERT_FALSE(window.empty()) << output();
    ASSERT_TRUE(focus(window));
    ASSERT_TRUE(key("key", RETURN_KEY));  // the editor starts with the stored rules, ready to go on
    ASSERT_TRUE(type_text("No em dashes, keep it short"));
    screenshot(window, "dialog_style_rules");
    int clicked = 1;
    shell("xdotool mousemove --window " + window + " 380 254 click 1", clicked);  // "Save"
    ASSERT_EQ(clicked, 0);
    ASSERT_TRUE(spin_until([] { return window_gone("Response Style Rules"); }, 20s)) << "Save closes the window";
    const auto preferences = nlohmann::json::parse(read_file(storage() / "preferences.json"));
    EXPECT_EQ(preferences.value("style_rules", ""), "British English\nNo em dashes, keep it short") << preferences.dump();
    EXPECT_TRUE(app->running()) << output();
}

}  // namespace
}  // namespace quillory::test
