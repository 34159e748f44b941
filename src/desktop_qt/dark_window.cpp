/*
 * Styles windows and labels through their palettes: `colour` copies a widget's palette, changes
 * one role and sets it back, so roles set earlier survive.
 */
#include "desktop_qt/dark_window.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace quillory::dark_window {

void set_up(QWidget& window, const QString& title, QSize size, ScreenArea area) {
    window.setWindowTitle(title);
    window.resize(size);
    window.setAutoFillBackground(true);
    colour(&window, QPalette::Window, BACKGROUND);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = area == ScreenArea::available ? screen->availableGeometry() : screen->geometry();
        // The area's own origin counts, as it need not be 0: with 1040 free pixels starting at y =
        // 40, a window 480 high goes to 40 + 280 = 320.
        window.move(free.x() + (free.width() - size.width()) / 2, free.y() + (free.height() - size.height()) / 2);
    }
}

void colour(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold, const QColor& color) {
    auto* label = new QLabel(text, parent);  // owned by the parent
    // QLabel otherwise guesses the format and could render text containing tags as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    colour(label, QPalette::WindowText, color);
    return label;
}

}  // namespace quillory::dark_window
