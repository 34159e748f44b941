#include "desktop_qt/qt_menu_dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "desktop_qt/bring_to_front.h"
#include "desktop_qt/text_prompt_dialog.h"

namespace quillory {

QtMenuDialogs::QtMenuDialogs() = default;
QtMenuDialogs::~QtMenuDialogs() = default;

std::optional<std::string> QtMenuDialogs::ask_snippet_trigger() {
    TextPromptDialog dialog({"Add Snippet - Trigger", "Enter trigger phrase (e.g., \"my email\"):", "Next", "Cancel",
                             false, 300, 24});
    return dialog.ask();
}

std::optional<std::string> QtMenuDialogs::ask_snippet_content(const std::string& trigger) {
    TextPromptDialog dialog({"Add Snippet - Content", "Enter text to paste when you say \"" + trigger + "\":",
                             "Create Snippet", "Cancel", true, 300, 100});
    return dialog.ask();
}

bool QtMenuDialogs::confirm_snippet_deletion(const std::string& trigger_phrase) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Snippet"),
                    QString::fromStdString("Delete snippet \"" + trigger_phrase + "\"?\n\nThis cannot be undone."));
    box.setTextFormat(Qt::PlainText);  // the trigger is user text
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    bring_application_to_front();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == remove;
}

void QtMenuDialogs::open_style_rules_window(const std::string& rules, std::function<void(const std::string&)> on_save) {
    if (_style_window) _style_window->close();
    _style_window = std::make_unique<StyleRulesWindow>(rules, std::move(on_save));
    bring_application_to_front();
    _style_window->show();
    _style_window->raise();
    _style_window->activateWindow();
}

}  // namespace quillory
