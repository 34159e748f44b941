#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"
#include "tray_host.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path QUILLORY = quillory_binary();

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A temporary folder removed at the end of the test.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quillory-it.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// The exit status the child is given for a sanitizer report (instead of aborting).
constexpr int LEAK_EXIT_STATUS = 23;

// True when every leak LeakSanitizer reports was allocated from a library that was already
// unloaded at exit ("<unknown module>" beyond the allocator's own frame). PortAudio's ALSA
// enumeration loads every ALSA plugin, some of which pull in libraries that allocate once
// at load time, and ALSA unloads them all when PortAudio terminates: those cannot be ours,
// since nothing of this program is ever unloaded.
bool only_unloaded_library_leaks(const std::string& err) {
    std::istringstream in(err);
    bool in_leak = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("leak of") != std::string::npos) {
            in_leak = true;
            continue;
        }
        if (!in_leak) continue;
        if (line.empty()) {
            in_leak = false;
            continue;
        }
        const bool allocator = line.find(" #0 ") != std::string::npos;
        if (!allocator && line.find("(<unknown module>)") == std::string::npos) return false;
    }
    return true;
}

bool no_sanitizer_report(const std::string& err) {
    const bool leak_report = err.find("ERROR: LeakSanitizer") != std::string::npos;
    if (leak_report && !only_unloaded_library_leaks(err)) return false;
    const auto other = err.find("ERROR: AddressSanitizer") != std::string::npos ||
                       err.find("WARNING: ThreadSanitizer") != std::string::npos ||
                       err.find("runtime error:") != std::string::npos;
    return !other;
}

bool clean_exit(int status, const std::string& err) {
    return status == 0 || (status == LEAK_EXIT_STATUS && only_unloaded_library_leaks(err));
}

// The child's sanitizer options: as the test's own, but a report ends it with a status the
// test can read instead of an abort.
std::optional<std::string> child_asan_options() {
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string(own ? own : "") + ":abort_on_error=0:exitcode=" + std::to_string(LEAK_EXIT_STATUS);
}

// ---- model missing, installed mode and its log file ----

TEST(StartUp, InstalledWithoutModelLogsOnlyThisRunAndExitsWithoutDialog) {
    QUILLORY_REQUIRE_RIG("display");
    TempFolder temp;
    // The install layout: <prefix>/bin/quillory and <prefix>/share/quillory/resources.
    const fs::path prefix = temp.path / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "quillory" / "resources" / "assets");
    fs::copy_file(QUILLORY, prefix / "bin" / "quillory");
    const fs::path resources = prefix / "share" / "quillory" / "resources";
    const fs::path state = temp.path / "state";
    const fs::path log = state / "Quillory" / "Quillory.log";
    fs::create_directories(log.parent_path());
    std::ofstream(log) << "a line from an earlier run\n";
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    ProgramRun run(prefix / "bin" / "quillory", {}, {{"XDG_STATE_HOME", state.string()}});
    // A dialog would wait for a click that never comes: a prompt exit shows there was none.
    const auto status = run.wait_for_exit(60s);
    ASSERT_TRUE(status.has_value()) << "still running (waiting on a dialog?)";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(run.stdout_text(), "");  // everything went to the log
    EXPECT_TRUE(no_sanitizer_report(run.stderr_text())) << run.stderr_text();

    const auto lines = lines_of(read_text_if_any(log));
    const std::string model = (resources / "silero_vad.onnx").string();
    ASSERT_EQ(lines.size(), 5u) << read_text_if_any(log);
    EXPECT_EQ(lines[0], "[Quillory] Resources from " + resources.string());
    EXPECT_EQ(lines[1], "[Permissions] Accessibility granted");
    EXPECT_EQ(lines[2], "ERROR: VAD model not found at " + model);
    EXPECT_EQ(lines[3], "Download it with:");
    EXPECT_EQ(lines[4].rfind("  curl -L https://", 0), 0u) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(" -o " + model)) << lines[4];

    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A model file that is there but is no model: the start fails with the reason, a dialog and
// status 1, even though the model loads beside the rest of the start-up.
TEST(StartUp, AModelThatCannotBeLoadedFailsTheStartWithItsReason) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("keyring");
    TempFolder temp;
    const fs::path prefix = temp.path / "prefix";
    const fs::path resources = prefix / "share" / "quillory" / "resources";
    fs::create_directories(prefix / "bin");
    fs::create_directories(resources / "assets");
    fs::copy_file(QUILLORY, prefix / "bin" / "quillory");
    std::ofstream(resources / "silero_vad.onnx") << "not a model";
    const fs::path state = temp.path / "state";

    ProgramRun run(prefix / "bin" / "quillory", {},
                   {{"XDG_STATE_HOME", state.string()}, {"XDG_CONFIG_HOME", (temp.path / "config").string()}});
    int found = 0;
    const std::string window = run_command("timeout 30 xdotool search --sync --name '^Quillory Error$' | head -n1", found);
    ASSERT_EQ(found, 0) << "no crash dialog appeared; stderr: " << run.stderr_text();
    ASSERT_FALSE(window.empty());
    int pressed = 0;
    run_command("xdotool windowfocus --sync " + window.substr(0, window.find('\n')) + " key Return", pressed);

    const auto status = run.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the dialog did not close";
    EXPECT_EQ(*status, 1);
    // Installed, everything goes to the log.
    const std::string log = read_text_if_any(state / "Quillory" / "Quillory.log");
    EXPECT_NE(log.find("Quillory failed to start: Could not load the voice-activity model " +
                       (resources / "silero_vad.onnx").string()),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Quillory is running"), std::string::npos) << log;
}

// ---- malformed tuning variables ----

struct BadValue {
    std::string variable;
    std::string value;
};

class MalformedEnvironment : public ::testing::TestWithParam<BadValue> {};

TEST_P(MalformedEnvironment, ShowsTheCrashDialogNamingTheValueAndExits1) {
    QUILLORY_REQUIRE_RIG("display");
    const auto& bad = GetParam();
    ProgramRun run(QUILLORY, {}, {{bad.variable, bad.value}});

    int found = 0;
    const std::string window = run_command("timeout 30 xdotool search --sync --name '^Quillory Error$' | head -n1", found);
    ASSERT_EQ(found, 0) << "no crash dialog appeared; stderr: " << run.stderr_text();
    ASSERT_FALSE(window.empty());
    int pressed = 0;
    const auto id = window.substr(0, window.find('\n'));
    run_command("xdotool windowfocus --sync " + id + " key Return", pressed);

    const auto status = run.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the dialog did not close";
    EXPECT_EQ(*status, 1);
    const auto err = run.stderr_text();
    EXPECT_NE(err.find(bad.variable), std::string::npos) << err;
    EXPECT_NE(err.find("'" + bad.value + "'"), std::string::npos) << err;
    EXPECT_EQ(run.stdout_text().find("Quillory is running"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Values, MalformedEnvironment,
                         ::testing::Values(BadValue{"QUILLORY_VAD_THRESHOLD", "abc"}, BadValue{"QUILLORY_VAD_THRESHOLD", ""},
                                           BadValue{"QUILLORY_SILENCE_MS", "1.5"}, BadValue{"QUILLORY_SILENCE_MS", ""}),
                         [](const auto& param_info) {
                             return param_info.param.variable.substr(9) + "_" +
                                    (param_info.param.value.empty() ? std::string("empty")
                                                                    : std::to_string(param_info.index));
                         });

// ---- a display that is gone ----

// DISPLAY still names a server that no longer runs (a closed session, a stale forward): the
// toolkit would abort; the program says what is wrong and exits with status 1.
TEST(StartUp, AStaleDisplayIsAFailureWithItsMessageNotAnAbort) {
    QUILLORY_REQUIRE_RIG("display");
    ProgramRun run(QUILLORY, {}, {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", std::nullopt}});
    const auto status = run.wait_for_exit(60s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 1) << run.stderr_text();
    EXPECT_NE(run.stderr_text().find("Quillory failed to start: Cannot connect to the display ':4242'"),
              std::string::npos)
        << run.stderr_text();
    EXPECT_EQ(run.stdout_text().find("Quillory is running"), std::string::npos);
}

// ---- a full start in the rig: tray, menu, a click, a notification, a clean quit ----

class RunningApp : public ::testing::Test {
protected:
    void SetUp() override { ensure_qt_application(); }
};

TEST_F(RunningApp, StartsInTheTrayWithItsMenuAndQuitsCleanlyOnSigterm) {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("keyring");
    QUILLORY_REQUIRE_RIG("notifications");
    QUILLORY_REQUIRE_RIG("audio");
    TrayHost host;
    ASSERT_TRUE(host.claim()) << "could not play the status-notifier host";
    TempFolder config_home;  // no preferences: the default hotkey
    TempFolder state_home;   // no kept recordings

    ProgramRun run(QUILLORY, {},
                   {{"XDG_CONFIG_HOME", config_home.path.string()},
                    {"XDG_STATE_HOME", state_home.path.string()},
                    {"ASAN_OPTIONS", child_asan_options()}});
    ASSERT_TRUE(spin_until(
        [&] { return run.stdout_text().find("Quillory is running in the menu bar") != std::string::npos || !run.running(); },
        60s))
        << run.stdout_text() << run.stderr_text();
    ASSERT_TRUE(run.running()) << run.stdout_text() << run.stderr_text();
    // The start-up lines in order; the listener's own thread may print between them.
    std::vector<std::string> startup_lines;
    for (const auto& line : lines_of(run.stdout_text())) {
        if (!line.starts_with("[GlobeKey]") && !line.starts_with("[HotkeyListener]")) startup_lines.push_back(line);
    }
    EXPECT_EQ(startup_lines,
              (std::vector<std::string>{"[Permissions] Accessibility granted", "Loading VAD model...",
                                        "No Groq API key found -- user will be prompted in Settings",
                                        "Starting hotkey listener: globe", "Quillory is running in the menu bar"}))
        << run.stdout_text();

    // The tray icon registers with the host and publishes the menu.
    ASSERT_TRUE(spin_until([&] { return !host.registered_items().isEmpty(); }, 20s)) << "no tray item registered";
    const QString item = host.registered_items().first();
    const auto menu_path = qvariant_cast<QDBusObjectPath>(item_property(item, QStringLiteral("Menu")));
    ASSERT_FALSE(menu_path.path().isEmpty());
    std::vector<TrayMenuEntry> entries;
    ASSERT_TRUE(spin_until(
        [&] {
            entries = menu_entries(item, menu_path.path());
            return entries.size() >= 7;
        },
        20s));
    ASSERT_GE(entries.size(), 7u);
    // On Linux the Menu key stands in for Globe, and the texts say so.
    EXPECT_EQ(entries[0].label, QString::fromUtf8("Start Recording  (\u2630 Menu)"));
    EXPECT_EQ(entries[1].label, QStringLiteral("Paste Last Transcript"));
    EXPECT_EQ(entries[2].label, QStringLiteral("Retry Last Dictation"));
    EXPECT_FALSE(entries[2].visible) << "nothing is kept in a fresh state folder";
    EXPECT_EQ(entries[3].label, QStringLiteral("History..."));
    EXPECT_EQ(entries[4].label, QStringLiteral("Keep History"));
    EXPECT_EQ(entries[5].label, QStringLiteral("---"));
    EXPECT_EQ(entries.back().label, QStringLiteral("Quit"));

    // Choosing the recording item without a key asks for one with a notification.
    auto click = QDBusMessage::createMethodCall(item, menu_path.path(), QStringLiteral("com.canonical.dbusmenu"),
                                                QStringLiteral("Event"));
    click << entries[0].id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0U;
    QDBusConnection::sessionBus().call(click, QDBus::Block, 5000);
    const auto notifications = rig_state_file("notifications.log");
    EXPECT_TRUE(spin_until(
        [&] { return read_text_if_any(notifications).find("Please set your Groq API key in Settings") != std::string::npos; }, 20s))
        << read_text_if_any(notifications);
    EXPECT_NE(read_text_if_any(notifications).find("No API Key"), std::string::npos);

    run.send_signal(SIGTERM);
    const auto status = run.wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "did not quit on SIGTERM";
    EXPECT_TRUE(clean_exit(*status, run.stderr_text())) << "status " << *status << "\n" << run.stderr_text();
    EXPECT_TRUE(no_sanitizer_report(run.stderr_text())) << run.stderr_text();
}

}  // namespace
}  // namespace quillory::test
