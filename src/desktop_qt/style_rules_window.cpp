#include "desktop_qt/style_rules_window.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "desktop_qt/dark_window.h"

namespace quillory {
namespace {

using dark_window::HINT_TEXT;
using dark_window::LABEL_TEXT;
using dark_window::make_label;

constexpr int WIDTH = 440;
constexpr int HEIGHT = 280;

}  // namespace

StyleRulesWindow::StyleRulesWindow(const std::string& rules, std::function<void(const std::string&)> on_save)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), _on_save(std::move(on_save)) {
    dark_window::set_up(*this, QStringLiteral("Response Style Rules"), QSize(WIDTH, HEIGHT), dark_window::ScreenArea::whole);
    setFixedSize(WIDTH, HEIGHT);

    // Top to bottom: title, example, editor, limit note, Save. The editor starts below the
    // example line so it never covers the two texts above it.
    make_label(this, QStringLiteral("Custom rules applied to all AI responses"), 13, true, LABEL_TEXT)
        ->setGeometry(20, 20, 400, 20);
    make_label(this, QStringLiteral("e.g. \"Australian English, no em dashes, keep it short\""), 11, false, HINT_TEXT)
        ->setGeometry(20, 44, 400, 16);

    _editor = new QPlainTextEdit(this);
    _editor->setObjectName(QStringLiteral("editor"));
    _editor->setGeometry(20, 68, 400, 152);
    _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _editor->setFrameShape(QFrame::Box);
    QFont editor_font = _editor->font();
    editor_font.setPointSize(13);
    _editor->setFont(editor_font);
    dark_window::colour(_editor, QPalette::Base, dark_window::FIELD_BACKGROUND);
    dark_window::colour(_editor, QPalette::Text, Qt::white);
    _editor->setPlainText(QString::fromStdString(rules));
    _editor->moveCursor(QTextCursor::End);  // ready to add to what is there

    make_label(this, QStringLiteral("Max 500 characters"), 11, false, HINT_TEXT)->setGeometry(20, 229, 200, 16);

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    save->setGeometry(340, 238, 80, 32);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
}

void StyleRulesWindow::_save() {
    if (_on_save) _on_save(_editor->toPlainText().toStdString());
    close();
}

}  // namespace quillory
