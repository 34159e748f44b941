#pragma once

#include "core/ui/color.h"

namespace quillory {

// Floating-indicator geometry in points. Drawing coordinates start at the bottom-left
// corner of the surface with y growing upward; screen frames use the desktop's own
// top-left origin (see screen_placement.h).
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// A colour with its opacity, each component within 0..1.
struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba with_alpha(const Rgb& color, double alpha) { return Rgba{color.r, color.g, color.b, alpha}; }

}  // namespace quillory
