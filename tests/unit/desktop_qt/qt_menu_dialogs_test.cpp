#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_menu_dialogs.h"

namespace quillory::test {
namespace {

// Drives the modal dialogs the way a user would: typing into the field and clicking.
class QtMenuDialogsTest : public ::testing::Test {
protected:
    // Runs `act` on the next modal dialog once it is open.
    static void when_modal_opens(std::function<void(QWidget*)> act) {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [poll, act = std::move(act)] {
            if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible()) {
                // The stored poll holds itself; clearing it ends that cycle. What runs here
                // is the timer's own copy, so clearing the stored one is safe.
                *poll = nullptr;
                act(dialog);
            } else {
                QTimer::singleShot(10, *poll);
            }
        };
        QTimer::singleShot(0, *poll);
    }
    static void type_and_click(QWidget* dialog, const QString& text, const char* button) {
        QWidget* input = dialog->findChild<QWidget*>(QStringLiteral("input"));
        ASSERT_NE(input, nullptr);
        if (auto* lines = qobject_cast<QPlainTextEdit*>(input)) {
            // Return inserts a line break in the content field.
            const auto parts = text.split('\n');
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0) QTest::keyClick(lines, Qt::Key_Return);
                QTest::keyClicks(lines, parts[i]);
            }
        } else {
            QTest::keyClicks(input, text);
        }
        auto* clicked = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(clicked, nullptr) << button;
        QTest::mouseClick(clicked, Qt::LeftButton);
    }
    static QString message_of(QWidget* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
        return label ? label->text() : QString();
    }

    QtMenuDialogs dialogs;
};

TEST_F(QtMenuDialogsTest, TriggerPromptReturnsWhatWasTyped) {
    QString title;
    QString ok_title;
    when_modal_opens([&](QWidget* dialog) {
        title = dialog->windowTitle();
        ok_title = dialog->findChild<QPushButton*>(QStringLiteral("ok"))->text();
        type_and_click(dialog, QStringLiteral("  My Email "), "ok");
    });
    EXPECT_EQ(dialogs.ask_snippet_trigger(), "  My Email ");
    EXPECT_EQ(title, QStringLiteral("Add Snippet - Trigger"));
    EXPECT_EQ(ok_title, QStringLiteral("Next"));
}

TEST_F(QtMenuDialogsTest, ContentPromptQuotesTheTriggerAsPlainTextAndKeepsLines) {
    QString message;
    Qt::TextFormat format = Qt::RichText;
    when_modal_opens([&](QWidget* dialog) {
        message = message_of(dialog);
        format = dialog->findChild<QLabel*>(QStringLiteral("message"))->textFormat();
        type_and_click(dialog, QStringLiteral("Line one\n  line two "), "ok");
    });
    EXPECT_EQ(dialogs.ask_snippet_content("<b>sig</b>"), "Line one\n  line two ");
    EXPECT_EQ(message, QStringLiteral("Enter text to paste when you say \"<b>sig</b>\":"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(QtMenuDialogsTest, CancelReturnsNothingEvenWithTextTyped) {
    when_modal_opens([&](QWidget* dialog) { type_and_click(dialog, QStringLiteral("home"), "cancel"); });
    EXPECT_EQ(dialogs.ask_snippet_trigger(), std::nullopt);
}

struct DeletionCase {
    const char* button;
    bool confirmed;
};

class DeletionAnswer : public QtMenuDialogsTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DeletionAnswer, OnlyDeleteConfirms) {
    QString text;
    when_modal_opens([&](QWidget* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        text = label ? label->text() : QString();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam().button)), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.confirm_snippet_deletion("my <i>address</i>"), GetParam().confirmed);
    EXPECT_EQ(text, QStringLiteral("Delete snippet \"my <i>address</i>\"?\n\nThis cannot be undone."));
}

INSTANTIATE_TEST_SUITE_P(Buttons, DeletionAnswer,
                         ::testing::Values(DeletionCase{"delete", true}, DeletionCase{"cancel", false}),
                         [](const auto& case_info) { return std::string(case_info.param.button); });

TEST_F(QtMenuDialogsTest, StyleRulesSaveHandsOverTheWholeTextAndCloses) {
    std::optional<std::string> saved;
    dialogs.open_style_rules_window("Keep it short", [&](const std::string& text) { saved = text; });
    StyleRulesWindow* window = dialogs.style_rules_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* editor = window->findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Keep it short"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(", no emoji"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    EXPECT_EQ(saved, "Keep it short, no emoji");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtMenuDialogsTest, StyleRulesCloseBoxDiscards) {
    bool saved = false;
    dialogs.open_style_rules_window("", [&](const std::string&) { saved = true; });
    QTest::keyClicks(dialogs.style_rules_window()->findChild<QPlainTextEdit*>(QStringLiteral("editor")),
                     QStringLiteral("unsaved"));
    dialogs.style_rules_window()->close();
    EXPECT_FALSE(saved);
    // A new window starts from what is stored, not from the discarded edits.
    dialogs.open_style_rules_window("stored", [](const std::string&) {});
    EXPECT_EQ(dialogs.style_rules_window()->findChild<QPlainTextEdit*>(QStringLiteral("editor"))->toPlainText(),
              QStringLiteral("stored"));
}

TEST_F(QtMenuDialogsTest, TheEditorLeavesTheTitleAndExampleVisible) {
    dialogs.open_style_rules_window("", [](const std::string&) {});
    StyleRulesWindow* window = dialogs.style_rules_window();
    const QRect editor = window->findChild<QPlainTextEdit*>(QStringLiteral("editor"))->geometry();
    int texts = 0;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->parentWidget() != window) continue;
        ++texts;
        EXPECT_FALSE(label->geometry().intersects(editor)) << label->text().toStdString();
        EXPECT_TRUE(window->rect().contains(label->geometry())) << label->text().toStdString();
    }
    EXPECT_EQ(texts, 3);
}

TEST_F(QtMenuDialogsTest, TheDesktopReportsAnOpenModalDialog) {
    QtDesktop desktop;
    EXPECT_FALSE(desktop.modal_dialog_open());
    bool open_inside = false;
    when_modal_opens([&](QWidget* dialog) {
        open_inside = desktop.modal_dialog_open();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    });
    dialogs.ask_snippet_trigger();
    EXPECT_TRUE(open_inside);
    EXPECT_FALSE(desktop.modal_dialog_open());
}

}  // namespace
}  // namespace quillory::test
