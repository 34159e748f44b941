#include "core/ui/hint_island_look.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillory {

using namespace island_look;

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;

Rgba faded(const Rgb& color, double alpha, double opacity) { return with_alpha(color, alpha * opacity); }

Rgba faded(const Rgba& color, double opacity) { return Rgba{color.r, color.g, color.b, color.a * opacity}; }

void draw_metal_border(Canvas& canvas, const Rect& bounds, const IslandPicture& picture) {
    const double width = bounds.width;
    const double height = bounds.height;
    const double b = BORDER_WIDTH;
    const double p = picture.phase;
    const double opacity = picture.opacity;
    const Rect inner{b, b, width - 2 * b, height - 2 * b};

    canvas.save();
    canvas.clip_capsule(bounds);
    const Point centre{width / 2, height / 2};
    const double reach = std::max(width, height);
    for (int i = 0; i < WEDGE_COUNT; ++i) {
        const double a1 = TWO_PI * i / WEDGE_COUNT + p;
        const double a2 = TWO_PI * (i + 1) / WEDGE_COUNT + p;
        const Point first{centre.x + reach * std::cos(a1), centre.y + reach * std::sin(a1)};
        const Point second{centre.x + reach * std::cos(a2), centre.y + reach * std::sin(a2)};
        canvas.fill_triangle(centre, first, second, faded(island_wedge_color(a1, p, picture.is_warning), 1.0, opacity));
    }
    canvas.restore();

    canvas.fill_capsule(inner, faded(FACE, FACE_ALPHA, opacity));

    canvas.save();
    canvas.clip_capsule(inner);
    const Rect rim{b - 1, b - 1, width - 2 * (b - 1), height - 2 * (b - 1)};
    canvas.stroke_capsule(rim, RIM_WIDTH, faded(picture.is_warning ? WARNING_RIM : NORMAL_RIM, opacity));
    canvas.restore();
}

}  // namespace

int island_width(double text_width) {
    const double width = LEFT_MARGIN + BORDER_WIDTH + COUNTED_ICON_WIDTH + TEXT_GAP + text_width + RIGHT_MARGIN +
                         BORDER_WIDTH;
    return static_cast<int>(width);
}

Rgb island_wedge_color(double angle, double phase, bool is_warning) {
    const double t1 = (std::sin(2 * angle + 0.5 * phase) + 1) / 2;
    const double t2 = (std::sin(4 * angle - 1.3 * phase) + 1) / 2;
    const double t = 0.6 * t1 + 0.4 * t2;
    if (is_warning) return Rgb{0.15 + 0.85 * t, 0.1 + 0.65 * t, 0.02 + 0.08 * t};
    const double base = 0.18 + 0.72 * t;
    return Rgb{base, base + 0.01, base + 0.03};
}

double next_island_phase(double phase) {
    phase += ANIMATION_SPEED;
    if (phase > TWO_PI) phase -= TWO_PI;
    return phase;
}

void draw_hint_island(Canvas& canvas, const IslandPicture& picture) {
    const Size size = canvas.size();
    const double height = size.height;
    draw_metal_border(canvas, Rect{0, 0, size.width, height}, picture);

    const double icon_size = height - 2 * LEFT_MARGIN - 2 * BORDER_WIDTH;
    const double icon_x = LEFT_MARGIN + BORDER_WIDTH;
    if (picture.icon) {
        canvas.draw_image(*picture.icon, Rect{icon_x, (height - icon_size) / 2, icon_size, icon_size}, picture.opacity);
    }

    const Rgb text_color = picture.is_warning ? WARNING_TEXT : NORMAL_TEXT;
    const Size text = canvas.measure_text(picture.text, TEXT_FONT);
    canvas.draw_text(picture.text, Point{icon_x + icon_size + TEXT_GAP, (height - text.height) / 2}, TEXT_FONT,
                     faded(text_color, 1.0, picture.opacity));
}

}  // namespace quillory
