#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <string>

#include "core/ui/canvas.h"

namespace quillory {

// A decoded image for QtPainterCanvas.
class QtCanvasImage final : public CanvasImage {
public:
    explicit QtCanvasImage(QImage decoded) : image(std::move(decoded)) {}
    QImage image;
};

// The system font at `font`'s size in points (one point per logical pixel) and weight.
QFont qt_font(const Font& font);

// Width and line height of `text` in `font`.
Size qt_measure_text(const std::string& text, const Font& font);

// Draws on a QPainter whose device is `size` points large, turning the canvas's
// bottom-left, y-up coordinates into Qt's top-left, y-down ones. Antialiased.
class QtPainterCanvas final : public Canvas {
public:
    QtPainterCanvas(QPainter& painter, Size size);

    Size size() const override { return _size; }
    Size measure_text(const std::string& text, const Font& font) const override { return qt_measure_text(text, font); }
    void fill_capsule(const Rect& rect, const Rgba& color) override;
    void stroke_capsule(const Rect& rect, double line_width, const Rgba& color) override;
    void fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) override;
    void draw_image(const CanvasImage& image, const Rect& rect, double opacity) override;
    void draw_text(const std::string& text, const Point& origin, const Font& font, const Rgba& color) override;
    void save() override { _painter.save(); }
    void clip_capsule(const Rect& rect) override;
    void restore() override { _painter.restore(); }

private:
    QRectF _to_qt(const Rect& rect) const;
    QPointF _to_qt(const Point& point) const;

    QPainter& _painter;
    Size _size;
};

// The capsule on `rect` (Qt coordinates) as a painter path.
QPainterPath capsule_path(const QRectF& rect);

}  // namespace quillory
