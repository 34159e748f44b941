#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_serving_clock.h"
#include "desktop_qt/title_icon.h"
#include "qt_support/spin_events.h"

namespace quillory::test {
namespace {

class QtDesktopTest : public ::testing::Test {
protected:
    // Processes events until `done` holds or five seconds pass.
    static bool spin_until(const std::function<bool()>& done) { return spin_events_until(done); }

    static MenuModel menu_with_title(const std::string& title, std::function<void()> action) {
        MenuModel model;
        model.items.push_back(MenuItem::action_item("record", title, std::move(action)));
        MenuItem label;
        label.title = "Voice Command (Shift+Globe)";
        model.items.push_back(label);
        model.items.push_back(MenuItem::separator());
        model.items.push_back(MenuItem::quit_item());
        return model;
    }

    QtDesktop desktop;
};

TEST_F(QtDesktopTest, RendersTheMenuModelAndRunsActions) {
    int chosen = 0;
    desktop.set_menu(menu_with_title("Save & Quit", [&] { ++chosen; }));
    QMenu* menu = desktop.status_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Save && Quit"));  // shown literally, no mnemonic
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());  // a label
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_EQ(desktop.tray().contextMenu(), menu);
    menu->actions()[0]->trigger();
    EXPECT_EQ(chosen, 1);
}

// Qt on macOS takes items with a Quit, Preferences or About role (given, or guessed from
// titles like these) out of the menu and into an application menu no one sees.
TEST_F(QtDesktopTest, NoItemHasARoleThatWouldMoveItOutOfTheStatusMenu) {
    MenuModel model = menu_with_title("Settings...", [] {});
    MenuItem nested = MenuItem::action_item("about", "About Quillory", [] {});
    MenuItem preferences;
    preferences.kind = MenuItem::Kind::submenu;
    preferences.title = "Preferences";
    preferences.children.push_back(nested);
    model.items.push_back(preferences);
    desktop.set_menu(model);

    const QList<QAction*> top = desktop.status_menu()->actions();
    std::vector<QAction*> pending(top.begin(), top.end());
    int seen = 0;
    while (!pending.empty()) {
        QAction* action = pending.back();
        pending.pop_back();
        if (action->isSeparator()) continue;
        ++seen;
        EXPECT_EQ(action->menuRole(), QAction::NoRole) << action->text().toStdString();
        if (action->menu()) {
            for (QAction* child : action->menu()->actions()) pending.push_back(child);
        }
    }
    EXPECT_EQ(seen, 5);  // Settings, the label, Quit, Preferences and About inside it
}

// The tray exports its menu on D-Bus, so the menu itself is never replaced: a new shape
// refills it, and the old items are gone from it at once.
TEST_F(QtDesktopTest, SameShapeUpdatesInPlaceAndANewShapeRefillsTheSameMenu) {
    int first = 0;
    int second = 0;
    desktop.set_menu(menu_with_title("Start Recording  (Right Alt)", [&] { ++first; }));
    QMenu* shown = desktop.status_menu();
    desktop.set_menu(menu_with_title("Stop Recording", [&] { ++second; }));
    EXPECT_EQ(desktop.status_menu(), shown);
    EXPECT_EQ(shown->actions()[0]->text(), QStringLiteral("Stop Recording"));
    shown->actions()[0]->trigger();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    const QAction* old_first = shown->actions()[0];
    MenuModel other = menu_with_title("x", [] {});
    other.items.insert(other.items.begin(), MenuItem::separator());
    desktop.set_menu(other);
    EXPECT_EQ(desktop.status_menu(), shown);
    ASSERT_EQ(shown->actions().size(), 5);
    EXPECT_TRUE(shown->actions()[0]->isSeparator());
    EXPECT_FALSE(shown->actions().contains(old_first));
    EXPECT_EQ(shown->actions()[1]->text(), QStringLiteral("x"));
}

TEST_F(QtDesktopTest, AnActionMayReplaceTheMenuThatRunsIt) {
    int runs = 0;
    std::function<void()> rebuild = [&] {
        ++runs;
        MenuModel bigger = menu_with_title("again", rebuild);
        bigger.items.push_back(MenuItem::separator());
        desktop.set_menu(bigger);
    };
    desktop.set_menu(menu_with_title("rebuild", rebuild));
    desktop.status_menu()->actions()[0]->trigger();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();  // the old items are deleted here, after their action returned
    desktop.status_menu()->actions()[0]->trigger();
    EXPECT_EQ(runs, 2);
}

TEST_F(QtDesktopTest, OneShotTimersFireOnceRepeatingOnesUntilCancelled) {
    int once = 0;
    int repeated = 0;
    desktop.start_one_shot_timer(std::chrono::milliseconds(1), [&] { ++once; });
    const auto repeating = desktop.start_repeating_timer(std::chrono::milliseconds(1), [&] { ++repeated; });
    ASSERT_TRUE(spin_until([&] { return once == 1 && repeated >= 3; }));
    desktop.cancel_timer(repeating);
    const int at_cancel = repeated;
    // Let more than a few periods pass: neither timer runs again.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!elapsed.hasExpired(50)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, at_cancel);
    EXPECT_FALSE(desktop.has_live_timer(repeating));
}

// The hotkey switch pauses the main thread on this clock: the queue's drain timer must not
// fire inside the pause (events wait for it to end), while posted work is still served.
TEST_F(QtDesktopTest, TheServingPauseHoldsTimersButServesPostedWork) {
    int drains = 0;
    const auto drain = desktop.start_repeating_timer(std::chrono::milliseconds(1), [&] { ++drains; });
    std::atomic<bool> served{false};
    std::thread poster([&] { desktop.post_to_main([&] { served = true; }); });
    poster.join();
    QtServingClock clock;
    clock.sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(drains, 0);
    EXPECT_TRUE(served.load());
    EXPECT_TRUE(spin_until([&] { return drains > 0; })) << "the timer runs again after the pause";
    desktop.cancel_timer(drain);
}

TEST_F(QtDesktopTest, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    std::atomic<bool> ran_on_main{false};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        EXPECT_FALSE(desktop.is_main_thread());
        desktop.post_to_main([&] {
            ran_on_main = desktop.is_main_thread();
            done = true;
        });
    });
    poster.join();
    ASSERT_TRUE(spin_until([&] { return done.load(); }));
    EXPECT_TRUE(ran_on_main.load());
}

TEST_F(QtDesktopTest, AFailingHandlerEndsTheRunLoopAndRunRethrowsIt) {
    desktop.start_one_shot_timer(std::chrono::milliseconds(1), [] { throw std::runtime_error("handler broke"); });
    try {
        desktop.run();
        FAIL() << "run returned normally";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler broke");
    }
}

TEST_F(QtDesktopTest, QuitEndsTheRunLoop) {
    desktop.start_one_shot_timer(std::chrono::milliseconds(1), [&] { desktop.quit(); });
    EXPECT_EQ(desktop.run(), 0);
}

TEST_F(QtDesktopTest, TitleIconHasTheLettersOnTransparency) {
    const QImage image = render_title_icon(QStringLiteral("QY*")).pixmap(44, 44).toImage();
    ASSERT_FALSE(image.isNull());
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
    }
    EXPECT_GT(opaque, 20);                                 // the letters
    EXPECT_LT(opaque, image.width() * image.height() / 2);  // and transparency around them
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace quillory::test

namespace quillory::test {
namespace {

// Answers the alert that `QtDesktop::alert` shows by clicking the button titled `choice`,
// and notes the button titles it offered.
void answer_next_alert(const QString& choice, QStringList& offered) {
    QTimer::singleShot(0, [choice, &offered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* button : box->buttons()) offered << button->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == choice) {
                button->click();
                return;
            }
        }
    });
}

TEST_F(QtDesktopTest, AlertOffersTheGivenButtonsAndReportsWhetherOkWasChosen) {
    const struct {
        AlertButtons buttons;
        QString click;
        QStringList offered;
        bool ok;
    } cases[] = {
        {{}, QStringLiteral("OK"), {QStringLiteral("OK")}, true},
        {{"Open System Settings", "Skip for now"}, QStringLiteral("Open System Settings"),
         {QStringLiteral("Open System Settings"), QStringLiteral("Skip for now")}, true},
        {{"Open System Settings", "Skip for now"}, QStringLiteral("Skip for now"),
         {QStringLiteral("Open System Settings"), QStringLiteral("Skip for now")}, false},
    };
    for (const auto& c : cases) {
        QStringList offered;
        answer_next_alert(c.click, offered);
        EXPECT_EQ(desktop.alert("Step 1", "Why and how", c.buttons), c.ok) << c.click.toStdString();
        offered.sort();
        QStringList expected = c.offered;
        expected.sort();
        EXPECT_EQ(offered, expected);
    }
}

TEST_F(QtDesktopTest, AQuitWhileAnAlertIsOpenLeavesItUnansweredAndEndsTheRunLoop) {
    for (const AlertButtons& buttons : {AlertButtons{}, AlertButtons{"Open System Settings", "Skip for now"}}) {
        SCOPED_TRACE(buttons.ok.empty() ? "single button" : "two buttons");
        bool quit_over_alert = false;
        std::optional<bool> open_answer;
        std::optional<bool> later_answer;
        desktop.start_one_shot_timer(std::chrono::milliseconds(1), [&] {
            // The quit arrives through the alert's own event loop, like the tray's Quit or SIGTERM.
            QTimer::singleShot(0, [&] {
                quit_over_alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
                QCoreApplication::quit();
            });
            open_answer = desktop.alert("Welcome to Quillory!", "Hold the Menu key", buttons);
            later_answer = desktop.alert("Step 2: Set Up API Key", "Click OK to open Settings.", buttons);
        });
        EXPECT_EQ(desktop.run(), 0);
        EXPECT_TRUE(quit_over_alert);
        EXPECT_EQ(open_answer, std::optional<bool>(false));
        EXPECT_EQ(later_answer, std::optional<bool>(false));
        EXPECT_TRUE(desktop.quitting());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
}  // namespace quillory::test
