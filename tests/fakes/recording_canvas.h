#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/ui/canvas.h"

namespace quillory::test {

// An image that is only a name.
class NamedImage final : public CanvasImage {
public:
    explicit NamedImage(std::string file_name) : name(std::move(file_name)) {}
    std::string name;
};

// Text metrics by table: a listed text has its listed size, any other text is 6 points per
// byte wide and 12 points high.
class TableTextMeasure final : public TextMeasure {
public:
    Size measure_text(const std::string& text, const Font& font) const override;
    std::map<std::string, Size> sizes;
    mutable std::vector<Font> fonts_asked;
};

// Every call a picture makes, in order, with its exact values.
struct DrawCall {
    enum class Kind { fill_capsule, stroke_capsule, fill_triangle, draw_image, draw_text, save, clip_capsule, restore };
    Kind kind = Kind::save;
    Rect rect{};
    std::vector<Point> points;
    Rgba color{};
    double line_width = 0;
    std::string text;
    Font font{};
    std::string image;
    double opacity = 0;
};

// A canvas of a given size that records what is drawn on it.
class RecordingCanvas final : public Canvas {
public:
    explicit RecordingCanvas(Size size) : _size(size) {}

    Size size() const override { return _size; }
    Size measure_text(const std::string& text, const Font& font) const override { return metrics.measure_text(text, font); }
    void fill_capsule(const Rect& rect, const Rgba& color) override;
    void stroke_capsule(const Rect& rect, double line_width, const Rgba& color) override;
    void fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) override;
    void draw_image(const CanvasImage& image, const Rect& rect, double opacity) override;
    void draw_text(const std::string& text, const Point& origin, const Font& font, const Rgba& color) override;
    void save() override;
    void clip_capsule(const Rect& rect) override;
    void restore() override;

    std::vector<DrawCall> of_kind(DrawCall::Kind kind) const;

    TableTextMeasure metrics;
    std::vector<DrawCall> calls;

private:
    Size _size;
};

}  // namespace quillory::test
