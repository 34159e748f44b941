#pragma once

#include <QColor>
#include <QPalette>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

// What the app's small dark windows (Response Style Rules, Vocabulary, History) share: their
// colours, their set-up and their labels.
namespace quillory::dark_window {

inline const QColor BACKGROUND = QColor::fromRgbF(0.12F, 0.12F, 0.12F);
inline const QColor LABEL_TEXT = QColor::fromRgbF(0.85F, 0.85F, 0.85F);
inline const QColor HINT_TEXT = QColor::fromRgbF(0.5F, 0.5F, 0.5F);
inline const QColor FIELD_BACKGROUND = QColor::fromRgbF(0.18F, 0.18F, 0.18F);

// The part of the primary screen a window is centred in: all of it, or what the panels
// leave free.
enum class ScreenArea { whole, available };

// Gives `window` its title, its size and the dark background, and centres it in `area` of
// the primary screen (where there is one).
void set_up(QWidget& window, const QString& title, QSize size, ScreenArea area);

// `role` of `widget`'s palette set to `color`.
void colour(QWidget* widget, QPalette::ColorRole role, const QColor& color);

// A plain-text label, owned by `parent`.
QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold, const QColor& color);

}  // namespace quillory::dark_window
