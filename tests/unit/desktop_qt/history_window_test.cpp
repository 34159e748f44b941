/*
 * Drives the history window with simulated typing, keys and clicks and checks the list, the
 * clipboard, the paste callback and the store behind it. Each test starts with three entries in a
 * real history on a scratch database. The history's answers are posted to the main queue and
 * appear only while Qt events are processed, so a test has to wait with spin_events_until or
 * wait_for_rows before it looks at a changed list.
 */
#include "desktop_qt/history_window.h"
#include "desktop_qt/main_thread_queue.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_confirm_dialog.h"
#include "qt_support/spin_events.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// A fixed time, so that the day shown in the list can be compared. 09:00 UTC falls on the same
// calendar day at offsets from UTC-9 to UTC+14.
const std::chrono::system_clock::time_point T0 = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h;

// The window over a real history on a scratch file; the history's answers reach the window
// through Qt's event loop, as in the app.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        add("Order the blue café chairs for the office", history_mode::DICTATION, "email", T0);
        add("Please review the quarterly report", history_mode::COMMAND, "general", T0 + 1min);
        add("Could you send the report when you can?\nThanks!\nAnn", history_mode::FRIENDLY, "slack", T0 + 2min);
        // Flushed before the window opens, so that its first reading of the store can find all
        // three entries.
        history->flush();
        window = std::make_unique<HistoryWindow>(HistoryWindow::Parts{
            history, confirm, [this](const std::string& text) { pasted.push_back(text); }, 0});
        window->show();
        wait_for_rows(3);
    }

    void add(const std::string& text, const char* mode, const std::string& app,
             std::chrono::system_clock::time_point time) {
        // The time reaches the service only through its clock callback, which reads now, so this
        // has to be set before the entry is handed over.
        now = time;
        history->add({0, {}, mode, app, text});
    }

    // Widgets are found by object name, and findChild returns null for an unknown one: renaming a
    // widget in the window breaks these helpers.
    QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("entries")); }
    QLineEdit* search() const { return window->findChild<QLineEdit*>(QStringLiteral("search")); }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QLatin1String(name)); }

    void wait_for_rows(int rows) {
        EXPECT_TRUE(spin_events_until([&] { return list()->count() == rows; })) << "rows: " << list()->count();
    }
    // The first line of each listed entry's text, top to bottom.
    std::vector<std::string> listed_texts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->count(); ++i) texts.push_back(list()->item(i)->text().section('\n', 1, 1).toStdString());
        return texts;
    }

    // The order of these members matters. They are destroyed in reverse: the window first, then
    // the fixture's hold on the history, while the queue and the clock value its callbacks use,
    // and the scratch folder with the database, still exist.
    ScratchDir dir;
    // When the next entry is handed over; read on the history thread.
    std::atomic<std::chrono::system_clock::time_point> now{T0};
    // Answers reach the main thread as in the app: through a queue whose lock ThreadSanitizer sees.
    MainThreadQueue main_queue{[](const std::function<void()>& work) { work(); }};
    std::shared_ptr<HistoryService> history = std::make_shared<HistoryService>(HistoryService::Parts{
        dir / "history.sqlite",
        [this](std::function<void()> work) { main_queue.post(std::move(work)); },
        {}, [] { return HistoryLimits{}; }, [this] { return now.load(); }});
    std::shared_ptr<FakeConfirmDialog> confirm = std::make_shared<FakeConfirmDialog>();
    std::vector<std::string> pasted;
    std::unique_ptr<HistoryWindow> window;
};

TEST_F(HistoryWindowTest, ListsNewestFirstWithTimeModeAppAndFirstLines) {
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"Could you send the report when you can?",
                                                        "Please review the quarterly report",
                                                        "Order the blue café chairs for the office"}));
    const QString newest = list()->item(0)->text();
    EXPECT_TRUE(newest.contains(QStringLiteral("Friendly"))) << newest.toStdString();
    EXPECT_TRUE(newest.contains(QStringLiteral("slack"))) << newest.toStdString();
    EXPECT_TRUE(newest.contains(QStringLiteral("Dec 17"))) << newest.toStdString();
    // The entry has three lines; with the heading line on top, two line breaks mean that the
    // third, Ann, is left out.
    EXPECT_EQ(newest.count('\n'), 2) << "two lines of the text: " << newest.toStdString();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("3 entries"));
    // With QUILLORY_SCREENSHOT_DIR set, the window as rendered off screen, for the docs.
    if (const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR")) {
        list()->setCurrentRow(1);
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/history_window.png")));
    }
}

TEST_F(HistoryWindowTest, TypingNarrowsTheListByWordStarts) {
    struct Case {
        QString typed;
        std::vector<std::string> listed;
    };
    // Each typed word must start some word of the entry: rep alone finds two reports, rep quar
    // only the quarterly one. Upper case CAFÉ finds café, so case is ignored beyond ASCII too, and
    // an empty box lists everything again.
    const std::vector<Case> cases{
        {QStringLiteral("rep"), {"Could you send the report when you can?", "Please review the quarterly report"}},
        {QStringLiteral("rep quar"), {"Please review the quarterly report"}},
        {QStringLiteral("CAFÉ"), {"Order the blue café chairs for the office"}},
        {QStringLiteral("nothing like this"), {}},
        {QString(), {"Could you send the report when you can?", "Please review the quarterly report",
                     "Order the blue café chairs for the office"}},
    };
    for (const auto& c : cases) {
        search()->clear();
        // Typed letter by letter, so the list may pass through the results of shorter searches;
        // waiting for the exact texts rather than a row count gets past those.
        QTest::keyClicks(search(), c.typed);
        // The answer to the last keystroke's search is the one that stays.
        spin_events_until([&] { return listed_texts() == c.listed; }, std::chrono::seconds(2));
        EXPECT_EQ(listed_texts(), c.listed) << c.typed.toStdString();
    }
}

TEST_F(HistoryWindowTest, CopyPutsTheWholeTextOnTheClipboardFromButtonOrKeyboard) {
    // Text left from before could otherwise satisfy the check below.
    QGuiApplication::clipboard()->clear();
    list()->setCurrentRow(0);
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Could you send the report when you can?\nThanks!\nAnn"));

    // From the search box: Return reaches the list, the copy shortcut copies the chosen entry.
    search()->setFocus();
    QTest::keyClicks(search(), QStringLiteral("chairs"));
    wait_for_rows(1);
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_TRUE(list()->hasFocus() || QApplication::focusWidget() == list());
    QTest::keySequence(list(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Order the blue café chairs for the office"));
}

TEST_F(HistoryWindowTest, DeleteRemovesTheEntryFromTheListAndTheStore) {
    list()->setCurrentRow(1);
    // Of rows 0, 1 and 2 the middle one goes; the former row 2 moves up to row 1 and becomes the
    // current one, which the Delete key then removes.
    QTest::mouseClick(button("delete"), Qt::LeftButton);
    wait_for_rows(2);
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"Could you send the report when you can?",
                                                        "Order the blue café chairs for the office"}));
    // The next entry is chosen: the Delete key goes on from there.
    EXPECT_EQ(list()->currentRow(), 1);
    QTest::keyClick(list(), Qt::Key_Delete);
    wait_for_rows(1);
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"Could you send the report when you can?"}));

    // A fresh window reads the store: the deletions are there, not only on screen.
    HistoryWindow again({history, confirm, {}, 0});
    EXPECT_TRUE(spin_events_until([&] { return again.findChild<QListWidget*>(QStringLiteral("entries"))->count() == 1; }));
}

TEST_F(HistoryWindowTest, ClearAllAsksFirstAndClearsOnlyWhenConfirmed) {
    // Taken in order: the first click is declined, the second confirmed.
    confirm->answers = {false, true};
    QTest::mouseClick(button("clear_all"), Qt::LeftButton);
    ASSERT_EQ(confirm->shown.size(), 1u);
    EXPECT_EQ(confirm->shown[0].accept_button, "Clear All");
    // Asks the store again, so that the rows reflect what is kept and not just a list left
    // unchanged on screen.
    window->refresh();
    wait_for_rows(3);

    QTest::mouseClick(button("clear_all"), Qt::LeftButton);
    EXPECT_EQ(confirm->shown.size(), 2u);
    wait_for_rows(0);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Nothing kept yet."));
}

TEST_F(HistoryWindowTest, PasteAgainHidesTheWindowThenPastesTheChosenText) {
    search()->setFocus();
    QTest::keyClicks(search(), QStringLiteral("quarterly"));
    wait_for_rows(1);
    QTest::keyClick(search(), Qt::Key_Return);  // to the list
    QTest::keyClick(list(), Qt::Key_Return);    // paste again
    // The window is already hidden before the test processes further events; the paste itself may
    // come later through the event loop, so it is waited for.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(spin_events_until([&] { return !pasted.empty(); }));
    EXPECT_EQ(pasted, (std::vector<std::string>{"Please review the quarterly report"}));
}

TEST_F(HistoryWindowTest, ButtonsNeedAChosenEntry) {
    // Row -1 leaves no current entry. Clear All works on the whole history, so it stays enabled
    // without one.
    list()->setCurrentRow(-1);
    EXPECT_FALSE(button("copy")->isEnabled());
    EXPECT_FALSE(button("paste_again")->isEnabled());
    EXPECT_FALSE(button("delete")->isEnabled());
    EXPECT_TRUE(button("clear_all")->isEnabled());
    list()->setCurrentRow(0);
    EXPECT_TRUE(button("copy")->isEnabled());
    EXPECT_TRUE(button("paste_again")->isEnabled());
    EXPECT_TRUE(button("delete")->isEnabled());
}

}  // namespace
}  // namespace quillory::test
