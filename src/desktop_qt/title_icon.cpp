#include "desktop_qt/title_icon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillory {
namespace {

constexpr int ICON_SIZES[] = {22, 44, 64};

QPixmap render(const QString& title, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setBold(true);
    font.setPixelSize(size);
    // Shrink until the whole title fits the square with a small margin.
    const double room = size * 0.94;
    QFontMetricsF metrics(font);
    while (font.pixelSize() > 4 && (metrics.horizontalAdvance(title) > room || metrics.height() > size)) {
        font.setPixelSize(font.pixelSize() - 1);
        metrics = QFontMetricsF(font);
    }
    QPainterPath path;
    const double x = (size - metrics.horizontalAdvance(title)) / 2;
    const double y = (size + metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(x, y), font, title);
    painter.setPen(QPen(QColor(30, 30, 30), size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.fillPath(path, QColor(245, 245, 245));
    return pixmap;
}

}  // namespace

QIcon render_title_icon(const QString& title) {
    QIcon icon;
    for (int size : ICON_SIZES) icon.addPixmap(render(title, size));
    return icon;
}

}  // namespace quillory
