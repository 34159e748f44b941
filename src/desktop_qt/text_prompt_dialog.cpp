#include "desktop_qt/text_prompt_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop_qt/bring_to_front.h"

namespace quillory {

TextPromptDialog::TextPromptDialog(const Options& options) {
    setWindowTitle(QString::fromStdString(options.title));
    auto* layout = new QVBoxLayout(this);  // owned by the dialog, like every child below

    auto* message = new QLabel(QString::fromStdString(options.message), this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);  // user text is never markup
    message->setWordWrap(true);
    layout->addWidget(message);

    QWidget* field = nullptr;
    if (options.multi_line) {
        _lines = new QPlainTextEdit(this);
        _lines->setTabChangesFocus(true);
        field = _lines;
    } else {
        _line = new QLineEdit(this);
        field = _line;
    }
    field->setObjectName(QStringLiteral("input"));
    field->setMinimumSize(options.field_width, options.field_height);
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromStdString(options.ok_title), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(!options.multi_line);
    QPushButton* cancel = buttons->addButton(QString::fromStdString(options.cancel_title), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
}

std::optional<std::string> TextPromptDialog::ask() {
    bring_application_to_front();
    raise();
    activateWindow();
    if (exec() != QDialog::Accepted) return std::nullopt;
    const QString text = _lines ? _lines->toPlainText() : _line->text();
    return text.toStdString();
}

}  // namespace quillory
