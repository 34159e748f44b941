#include "desktop_qt/style_rules_window.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

namespace quillory {
namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 280;
const QColor BACKGROUND = QColor::fromRgbF(0.12F, 0.12F, 0.12F);
const QColor LABEL_TEXT = QColor::fromRgbF(0.85F, 0.85F, 0.85F);
const QColor HINT_TEXT = QColor::fromRgbF(0.5F, 0.5F, 0.5F);
const QColor EDITOR_BACKGROUND = QColor::fromRgbF(0.18F, 0.18F, 0.18F);

QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold, const QColor& color) {
    auto* label = new QLabel(text, parent);  // owned by the window
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

StyleRulesWindow::StyleRulesWindow(const std::string& rules, std::function<void(const std::string&)> on_save)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), _on_save(std::move(on_save)) {
    setWindowTitle(QStringLiteral("Response Style Rules"));
    setFixedSize(WIDTH, HEIGHT);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BACKGROUND);
    setPalette(palette);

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
    QPalette editor_palette = _editor->palette();
    editor_palette.setColor(QPalette::Base, EDITOR_BACKGROUND);
    editor_palette.setColor(QPalette::Text, Qt::white);
    _editor->setPalette(editor_palette);
    _editor->setPlainText(QString::fromStdString(rules));
    _editor->moveCursor(QTextCursor::End);  // ready to add to what is there

    make_label(this, QStringLiteral("Max 500 characters"), 11, false, HINT_TEXT)->setGeometry(20, 229, 200, 16);

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    save->setGeometry(340, 238, 80, 32);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - WIDTH) / 2, area.y() + (area.height() - HEIGHT) / 2);
    }
}

void StyleRulesWindow::_save() {
    if (_on_save) _on_save(_editor->toPlainText().toStdString());
    close();
}

}  // namespace quillory
