#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/services/curl_http_client.h"
#include "core/settings/key_tester.h"
#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_settings_window.h"
#include "support/recording_http_server.h"
#include "qt_support/spin_events.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

class QtSettingsWindowTest : public ::testing::Test {
protected:
    QtSettingsWindowTest() { use_base_url(server.base_url(), 5s); }
    ~QtSettingsWindowTest() override {
        windows.reset();
        // Detached key tests hold the tester; let them end before the server goes.
        spin_until([this] { return tester.use_count() == 1; });
    }

    void use_base_url(const std::string& base, std::chrono::milliseconds timeout) {
        ServiceSettings services;
        services.groq_api_url = base;
        services.tts_api_url = base;
        tester = std::make_shared<KeyTester>(services, std::make_shared<CurlHttpClient>(), timeout);
        windows = std::make_unique<QtSettingsWindows>(
            tester, [desktop = &desktop](std::function<void()> work) { desktop->post_to_main(std::move(work)); });
    }

    // Processes events until `done` holds or five seconds pass.
    static bool spin_until(const std::function<bool()>& done) { return spin_events_until(done); }

    void open(std::optional<std::string> groq = std::nullopt, std::optional<std::string> google = std::nullopt) {
        windows->show_settings_window(groq, google, [this](const std::string& g, const std::string& o) {
            saved.emplace_back(g, o);
        });
    }

    QtSettingsWindow& window() {
        QtSettingsWindow* shown = windows->active_window();
        if (!shown) throw std::runtime_error("no settings window is open");
        return *shown;
    }

    RecordingHttpServer server;
    QtDesktop desktop;
    std::shared_ptr<const KeyTester> tester;
    std::unique_ptr<QtSettingsWindows> windows;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(QtSettingsWindowTest, ShowsMaskedFieldsFilledWithTheStoredKeys) {
    open(std::string("gsk_stored"), std::nullopt);
    QtSettingsWindow& shown = window();
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Quillory Settings"));
    EXPECT_EQ(shown.size(), QSize(440, 300));
    EXPECT_EQ(shown.palette().color(QPalette::Window), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    for (const KeyKind kind : {KeyKind::groq, KeyKind::google}) {
        EXPECT_EQ(shown.key_field(kind)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(shown.status_line(kind)->text().isEmpty());
        EXPECT_EQ(shown.test_button(kind)->text(), QStringLiteral("Test"));
    }
    EXPECT_EQ(shown.key_field(KeyKind::groq)->text(), QStringLiteral("gsk_stored"));
    EXPECT_TRUE(shown.key_field(KeyKind::google)->text().isEmpty());
    EXPECT_EQ(shown.key_field(KeyKind::google)->placeholderText(), QStringLiteral("AIza..."));
    // Rows hang from the top edge; the buttons sit 20 above the bottom edge, Save on the right.
    EXPECT_EQ(shown.key_field(KeyKind::groq)->geometry(), QRect(20, 56, 310, 24));
    EXPECT_EQ(shown.status_line(KeyKind::google)->geometry(), QRect(20, 212, 400, 16));
    EXPECT_EQ(shown.save_button()->geometry(), QRect(340, 248, 80, 32));
    EXPECT_EQ(shown.cancel_button()->geometry(), QRect(250, 248, 80, 32));
}

TEST_F(QtSettingsWindowTest, OpeningAgainBringsTheSameWindowForwardWithWhatWasTyped) {
    open(std::string("gsk_stored"));
    QtSettingsWindow* first = &window();
    first->key_field(KeyKind::google)->setText(QStringLiteral("AIza_typed"));
    open(std::string("gsk_other"), std::string("AIza_other"));
    EXPECT_EQ(&window(), first);
    EXPECT_EQ(first->key_field(KeyKind::google)->text(), QStringLiteral("AIza_typed"));
    EXPECT_EQ(first->key_field(KeyKind::groq)->text(), QStringLiteral("gsk_stored"));

    first->cancel_button()->click();
    EXPECT_EQ(windows->active_window(), nullptr);
    open(std::string("gsk_saved"), std::string("AIza_saved"));
    EXPECT_EQ(window().key_field(KeyKind::groq)->text(), QStringLiteral("gsk_saved"));
    EXPECT_EQ(window().key_field(KeyKind::google)->text(), QStringLiteral("AIza_saved"));
    EXPECT_TRUE(saved.empty());
}

TEST_F(QtSettingsWindowTest, ATestKeepsItsButtonDisabledWhileTheGuiKeepsRunning) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    server.reply_with("GET", "/openai/v1/models", [&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return released; });
        return CannedReply{200, "{}"};
    });
    open();
    window().key_field(KeyKind::groq)->setText(QStringLiteral(" gsk_live "));
    window().test_button(KeyKind::groq)->click();
    EXPECT_EQ(window().status_line(KeyKind::groq)->text(), QStringLiteral("Testing key..."));
    EXPECT_FALSE(window().test_button(KeyKind::groq)->isEnabled());
    EXPECT_TRUE(window().test_button(KeyKind::google)->isEnabled());
    EXPECT_TRUE(window().save_button()->isEnabled());

    // The request is held on the server, yet timers and other events still run.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    ASSERT_TRUE(spin_until([&] { return ticks >= 3 && !server.requests().empty(); }));
    EXPECT_FALSE(window().test_button(KeyKind::groq)->isEnabled());
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();

    ASSERT_TRUE(spin_until([&] { return window().test_button(KeyKind::groq)->isEnabled(); }));
    EXPECT_EQ(window().status_line(KeyKind::groq)->text(), QStringLiteral("Groq key is valid"));
    EXPECT_EQ(server.requests().at(0).headers.at("authorization"), "Bearer gsk_live");
}

TEST_F(QtSettingsWindowTest, ClosingAndReplacingTheWindowDuringATestIsSafe) {
    SilentPort silent;
    use_base_url(silent.base_url(), 300ms);
    open();
    const long idle_owners = tester.use_count();  // this test, the windows, the window's form
    window().key_field(KeyKind::google)->setText(QStringLiteral("AIza_slow"));
    window().test_button(KeyKind::google)->click();
    window().close();
    open(std::nullopt, std::string("AIza_next"));  // the closed window is destroyed here
    // The key test's thread owns the tester until it ends.
    ASSERT_TRUE(spin_until([&] { return tester.use_count() == idle_owners; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window().status_line(KeyKind::google)->text().isEmpty());
    EXPECT_TRUE(window().test_button(KeyKind::google)->isEnabled());
}

TEST_F(QtSettingsWindowTest, SaveHandsOverTrimmedKeysAndCloses) {
    open(std::string("gsk_old"));
    window().key_field(KeyKind::groq)->setText(QStringLiteral("  gsk_new\t"));
    window().save_button()->click();
    EXPECT_EQ(windows->active_window(), nullptr);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (std::pair<std::string, std::string>{"gsk_new", ""}));
}

}  // namespace
}  // namespace quillory::test
