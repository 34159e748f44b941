#pragma once

#include <string>

#include "core/ui/geometry.h"

namespace quillory {

// The system font at a size in points and a weight on the -1..1 scale (0.3 semibold,
// 0.4 bold).
struct Font {
    double size = 12;
    double weight = 0;
    bool operator==(const Font&) const = default;
};

// A decoded picture a canvas can draw; made by the platform (FloatingSurfaces::load_image).
class CanvasImage {
public:
    virtual ~CanvasImage() = default;
};

// Text metrics without a surface: the width and line height of a text in a font.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual Size measure_text(const std::string& text, const Font& font) const = 0;
};

// What the floating indicators draw with. Coordinates are points from the bottom-left
// corner, y upward. Every shape the indicators use is a capsule: a rectangle whose corner
// radius is half its shorter side.
class Canvas : public TextMeasure {
public:
    virtual Size size() const = 0;
    virtual void fill_capsule(const Rect& rect, const Rgba& color) = 0;
    // The line is centred on the capsule's outline.
    virtual void stroke_capsule(const Rect& rect, double line_width, const Rgba& color) = 0;
    virtual void fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) = 0;
    // The whole image scaled into `rect`, its alpha multiplied by `opacity`.
    virtual void draw_image(const CanvasImage& image, const Rect& rect, double opacity) = 0;
    // `origin` is the bottom-left corner of the text's line box (line height from measure_text).
    virtual void draw_text(const std::string& text, const Point& origin, const Font& font, const Rgba& color) = 0;
    // save / clip / restore nest: restore drops every clip since the matching save.
    virtual void save() = 0;
    virtual void clip_capsule(const Rect& rect) = 0;
    virtual void restore() = 0;
};

}  // namespace quillory
