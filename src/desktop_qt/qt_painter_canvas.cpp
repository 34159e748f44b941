#include "desktop_qt/qt_painter_canvas.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

QColor qt_color(const Rgba& color) {
    const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(color.r)), static_cast<float>(unit(color.g)),
                            static_cast<float>(unit(color.b)), static_cast<float>(unit(color.a)));
}

// Weights on the -1..1 scale of the Apple font system, as Qt's named weights.
QFont::Weight qt_weight(double weight) {
    if (weight >= 0.5) return QFont::ExtraBold;
    if (weight >= 0.4) return QFont::Bold;
    if (weight >= 0.3) return QFont::DemiBold;
    if (weight >= 0.2) return QFont::Medium;
    if (weight >= -0.2) return QFont::Normal;
    return QFont::Light;
}

}  // namespace

QFont qt_font(const Font& font) {
    QFont result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
    result.setWeight(qt_weight(font.weight));
    return result;
}

Size qt_measure_text(const std::string& text, const Font& font) {
    const QFontMetricsF metrics(qt_font(font));
    return Size{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void prepare_text_rendering() { qt_measure_text("Quillory", Font{}); }

QtFontCache::Entry& QtFontCache::_entry(const Font& font) {
    for (Entry& entry : _entries) {
        if (entry.key == font) return entry;
    }
    const QFont made = qt_font(font);
    return _entries.emplace_back(Entry{font, made, QFontMetricsF(made)});
}

QPainterPath capsule_path(const QRectF& rect) {
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QtPainterCanvas::QtPainterCanvas(QPainter& painter, Size size, QtFontCache& fonts)
    : _painter(painter), _size(size), _fonts(fonts) {
    _painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

QRectF QtPainterCanvas::_to_qt(const Rect& rect) const {
    return QRectF(rect.x, _size.height - rect.y - rect.height, rect.width, rect.height);
}

QPointF QtPainterCanvas::_to_qt(const Point& point) const { return QPointF(point.x, _size.height - point.y); }

Size QtPainterCanvas::measure_text(const std::string& text, const Font& font) const {
    const QFontMetricsF& metrics = _fonts.metrics(font);
    return Size{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void QtPainterCanvas::fill_capsule(const Rect& rect, const Rgba& color) {
    _painter.fillPath(capsule_path(_to_qt(rect)), qt_color(color));
}

void QtPainterCanvas::stroke_capsule(const Rect& rect, double line_width, const Rgba& color) {
    _painter.strokePath(capsule_path(_to_qt(rect)), QPen(qt_color(color), line_width));
}

void QtPainterCanvas::fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) {
    QPainterPath path(_to_qt(a));
    path.lineTo(_to_qt(b));
    path.lineTo(_to_qt(c));
    path.closeSubpath();
    // Triangles meet edge to edge in fans; antialiased, each shared edge would show as a seam.
    // Their outer edges are the clip's, which keeps its own smoothing.
    _painter.save();
    _painter.setRenderHint(QPainter::Antialiasing, false);
    _painter.fillPath(path, qt_color(color));
    _painter.restore();
}

void QtPainterCanvas::draw_image(const CanvasImage& image, const Rect& rect, double opacity) {
    const auto* qt_image = dynamic_cast<const QtCanvasImage*>(&image);
    if (!qt_image) return;
    _painter.save();
    _painter.setOpacity(_painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    _painter.drawImage(_to_qt(rect), qt_image->image);
    _painter.restore();
}

void QtPainterCanvas::draw_text(const std::string& text, const Point& origin, const Font& font, const Rgba& color) {
    const QFont& qfont = _fonts.font(font);
    const QFontMetricsF& metrics = _fonts.metrics(font);
    const QPointF line_top = _to_qt(Point{origin.x, origin.y + metrics.height()});
    _painter.save();
    _painter.setFont(qfont);
    _painter.setPen(qt_color(color));
    _painter.drawText(QPointF(line_top.x(), line_top.y() + metrics.ascent()), QString::fromStdString(text));
    _painter.restore();
}

void QtPainterCanvas::clip_capsule(const Rect& rect) {
    _painter.setClipPath(capsule_path(_to_qt(rect)), _painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

}  // namespace quillory
