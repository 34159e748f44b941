// The paste, copy and undo chords through the RemoteDesktop portal, as the desktop receives
// them: the real portal front-end between our session and the rig's mock back-end, which
// records every key call and plays the user at the consent dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/insertion/clipboard_text_inserter.h"
#include "core/insertion/text_insertion.h"
#include "core/stores/restore_token_store.h"
#include "fakes/fake_clipboard.h"
#include "fakes/virtual_clock.h"
#include "platform_linux/wayland/remote_desktop_keyboard.h"
#include "platform_linux/wayland/remote_desktop_session.h"
#include "qt_support/spin_events.h"
#include "support/capture_stdout.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = RemoteDesktopSession::State;

class CoreApplication final : public ::testing::Environment {
public:
    void SetUp() override { _application = std::make_unique<QCoreApplication>(_argc, _argv); }
    void TearDown() override { _application.reset(); }

private:
    int _argc = 1;
    char _name[15] = "quillory_tests";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QCoreApplication> _application;
};
[[maybe_unused]] const ::testing::Environment* const APPLICATION = ::testing::AddGlobalTestEnvironment(new CoreApplication);

// Calls a test method of the mock back-end (the desktop's side of the portal).
QDBusMessage mock(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLocal8Bit(qgetenv("QUILLORY_RIG_REMOTE_DESKTOP_MOCK")),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

std::vector<std::string> strings_of(const QDBusMessage& reply) {
    std::vector<std::string> out;
    if (reply.arguments().isEmpty()) return out;
    for (const QString& line : reply.arguments().at(0).toStringList()) out.push_back(line.toStdString());
    return out;
}

std::vector<std::string> key_calls() { return strings_of(mock(QStringLiteral("KeyCalls"))); }

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

class RemoteDesktopPortal : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("wayland");
        mock(QStringLiteral("SetStartResponse"), {0u});
        mock(QStringLiteral("ClearKeyCalls"));
    }

    // A session opened as at start-up, once the desktop has answered.
    std::shared_ptr<RemoteDesktopSession> open_session() {
        auto session = std::make_shared<RemoteDesktopSession>(QDBusConnection::sessionBus(), "app.quillory.Quillory",
                                                              RestoreTokenStore(token_file), RemoteDesktopSession::Hooks{});
        session->open();
        EXPECT_TRUE(spin_events_until([&] { return session->state() != State::opening; }, 10s));
        return session;
    }

    ScratchDir state;
    const fs::path token_file = state.path() / "remote-desktop-token";
};

// Key codes: left Control 29, left Shift 42, C 46, V 47, Y 21; state 1 down, 0 up.
TEST_F(RemoteDesktopPortal, EachChordArrivesAsTheKeysOfTheUsersLayout) {
    const auto session = open_session();
    ASSERT_EQ(session->state(), State::started);
    std::string focused;
    LayoutNames layout;
    RemoteDesktopKeyboard keyboard(session, {[&] { return focused; }, [&] { return layout; }});

    struct Case {
        const char* layout;
        const char* app;
        void (RemoteDesktopKeyboard::*chord)();
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"us", "gedit", &RemoteDesktopKeyboard::post_paste, {"keycode 29 1", "keycode 47 1", "keycode 47 0", "keycode 29 0"}},
        {"us", "gedit", &RemoteDesktopKeyboard::post_copy, {"keycode 29 1", "keycode 46 1", "keycode 46 0", "keycode 29 0"}},
        {"us", "kitty", &RemoteDesktopKeyboard::post_paste,
         {"keycode 29 1", "keycode 42 1", "keycode 47 1", "keycode 47 0", "keycode 42 0", "keycode 29 0"}},
        {"de", "gedit", &RemoteDesktopKeyboard::post_paste, {"keycode 29 1", "keycode 47 1", "keycode 47 0", "keycode 29 0"}},
        {"de", "gedit", &RemoteDesktopKeyboard::post_undo, {"keycode 29 1", "keycode 21 1", "keycode 21 0", "keycode 29 0"}},
        {"de", "kitty", &RemoteDesktopKeyboard::post_copy,
         {"keycode 29 1", "keycode 42 1", "keycode 46 1", "keycode 46 0", "keycode 42 0", "keycode 29 0"}},
    };
    for (const Case& c : cases) {
        mock(QStringLiteral("ClearKeyCalls"));
        layout = LayoutNames{c.layout, "", "", 0};
        focused = c.app;
        (keyboard.*c.chord)();
        EXPECT_EQ(key_calls(), c.keys) << c.layout << " into " << c.app;
    }
    mock(QStringLiteral("ClearKeyCalls"));
    EXPECT_THROW(keyboard.post_undo(), std::runtime_error) << "undo into a terminal";
    EXPECT_TRUE(key_calls().empty());
}

TEST_F(RemoteDesktopPortal, TheRestoreTokenIsKeptForItsOwnerAndReplacedAtEachStart) {
    open_session();
    EXPECT_EQ(strings_of(mock(QStringLiteral("Selections"))).back(), "types=1") << "the keyboard alone";
    const std::string first = read_text(token_file);
    ASSERT_EQ(first.size(), 36u) << "the desktop's token: " << first;
    struct stat before {};
    ASSERT_EQ(::stat(token_file.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    // The next start's token takes its place, in a new file written whole.
    const auto again = open_session();
    EXPECT_EQ(again->state(), State::started);
    const std::string second = read_text(token_file);
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(second, first);
    struct stat after {};
    ASSERT_EQ(::stat(token_file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}

TEST_F(RemoteDesktopPortal, ADeclinedSessionSaysOnceWhatItMeansAndLeavesTheTextOnTheClipboard) {
    mock(QStringLiteral("SetStartResponse"), {1u});
    const auto session = open_session();
    ASSERT_EQ(session->state(), State::declined);
    EXPECT_FALSE(fs::exists(token_file));
    auto clock = std::make_shared<VirtualClock>();
    auto clipboard = std::make_shared<FakeClipboard>(clock);
    auto keyboard = std::make_shared<RemoteDesktopKeyboard>(
        session, RemoteDesktopKeyboard::Sources{[] { return std::string(); }, [] { return LayoutNames{}; }});
    ClipboardTextInserter inserter(keyboard, clipboard, clock);

    std::vector<std::string> told;
    capture_stdout([&] {
        for (int paste = 0; paste < 2; ++paste) {
            try {
                inserter.paste_text("dictated words", false);
            } catch (const TextLeftOnClipboard& e) {
                told.push_back(e.user_message());
            }
        }
    });
    ASSERT_EQ(told.size(), 2u) << "never reported as pasted";
    EXPECT_EQ(told[0].rfind("Copied \u2014 press Ctrl+V. Quillory may not type here: the desktop's remote-control request was "
                            "declined",
                            0),
              0u)
        << told[0];
    EXPECT_NE(told[0].find("quit it, start it again and allow remote control when the desktop asks"), std::string::npos);
    EXPECT_EQ(told[1], "Copied \u2014 press Ctrl+V");
    EXPECT_EQ(clipboard->get_text(), "dictated words");
    EXPECT_TRUE(key_calls().empty());
}

// The real binary on a GNOME desktop: the start-up line names the portal, the session opens
// once at start and its token is kept in the state folder. Like GNOME's compositor, the
// session offers no virtual keyboard: the binary's Wayland display answers to nobody (so the
// rig's Sway, which has one, is not asked) and Qt draws offscreen.
TEST(RemoteDesktopStartUp, OpensTheSessionAtStartAndKeepsItsToken) {
    QUILLORY_REQUIRE_RIG("wayland");
    mock(QStringLiteral("SetStartResponse"), {0u});
    ScratchDir config_home;
    ScratchDir state_home;
    fs::create_directories(config_home.path() / "Quillory");
    std::ofstream(config_home.path() / "Quillory" / "preferences.json") << R"({"onboarded": true})";
    ProgramRun app(quillory_binary(), {},
                   std::map<std::string, std::optional<std::string>>{{"XDG_CONFIG_HOME", config_home.path().string()},
                                                                     {"XDG_STATE_HOME", state_home.path().string()},
                                                                     {"XDG_CURRENT_DESKTOP", "GNOME"},
                                                                     {"SWAYSOCK", std::nullopt},
                                                                     {"XDG_SESSION_TYPE", "wayland"},
                                                                     {"WAYLAND_DISPLAY", "quillory-no-compositor"},
                                                                     {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(app.wait_for_stdout("[Keystrokes] The desktop allowed keystrokes through its RemoteDesktop portal", 60s))
        << app.stdout_text() << app.stderr_text();
    EXPECT_NE(app.stderr_text().find("keystrokes: RemoteDesktop portal (keyboard only)"), std::string::npos) << app.stderr_text();
    EXPECT_NE(app.stderr_text().find("focused app: none (GNOME names no window: the \"general\" context)"), std::string::npos);
    EXPECT_FALSE(read_text(state_home.path() / "Quillory" / "remote-desktop-token").empty());
    app.send_signal(SIGTERM);
    app.wait_for_exit(10s);
}

}  // namespace
}  // namespace quillory::test
