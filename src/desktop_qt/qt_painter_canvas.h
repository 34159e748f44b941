#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <deque>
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

// Reads the font database and opens the system font now, so that the first text a window
// draws later does not wait for them (start-up does this while the model is still loading).
void prepare_text_rendering();

// Fonts and their metrics by size and weight, each made once: the indicators paint 30 times
// a second with the same one or two fonts.
class QtFontCache {
public:
    const QFont& font(const Font& font) { return _entry(font).font; }
    const QFontMetricsF& metrics(const Font& font) { return _entry(font).metrics; }

private:
    struct Entry {
        Font key;
        QFont font;
        QFontMetricsF metrics;
    };
    Entry& _entry(const Font& font);

    std::deque<Entry> _entries;  // a deque keeps handed-out references valid
};

// Draws on a QPainter whose device is `size` points large, turning the canvas's
// bottom-left, y-up coordinates into Qt's top-left, y-down ones. Antialiased.
class QtPainterCanvas final : public Canvas {
public:
    QtPainterCanvas(QPainter& painter, Size size, QtFontCache& fonts);

    Size size() const override { return _size; }
    Size measure_text(const std::string& text, const Font& font) const override;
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
    QtFontCache& _fonts;
};

// The capsule on `rect` (Qt coordinates) as a painter path.
QPainterPath capsule_path(const QRectF& rect);

}  // namespace quillory
