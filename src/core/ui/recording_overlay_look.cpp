#include "core/ui/recording_overlay_look.h"

namespace quillory {

using namespace overlay_look;

namespace {

double waveform_x(double height) { return INSET + (height - 2 * INSET) + GAP; }

double bar_spacing() {
    const int count = BarAnimation::BAR_COUNT;
    return (WAVEFORM_WIDTH - count * BAR_WIDTH) / (count - 1);
}

}  // namespace

double overlay_bar_x(double height, int index) { return waveform_x(height) + index * (BAR_WIDTH + bar_spacing()); }

void draw_recording_overlay(Canvas& canvas, const OverlayPicture& picture) {
    const Size size = canvas.size();
    const double height = size.height;
    const Rect bounds{0, 0, size.width, height};

    canvas.fill_capsule(bounds, with_alpha(COLOR_BLACK, FILL_ALPHA));
    canvas.stroke_capsule(bounds, OUTLINE_WIDTH, OUTLINE);

    const double icon_size = height - 2 * INSET;
    if (picture.icon) canvas.draw_image(*picture.icon, Rect{INSET, INSET, icon_size, icon_size}, 1.0);

    const double waveform_height = height - 2 * INSET;
    const Rgba bar_color = with_alpha(picture.accent, 1.0);
    for (int i = 0; i < BarAnimation::BAR_COUNT; ++i) {
        const double bar_height = waveform_height * picture.bar_heights[i];
        const double y = INSET + (waveform_height - bar_height) / 2;
        canvas.fill_capsule(Rect{overlay_bar_x(height, i), y, BAR_WIDTH, bar_height}, bar_color);
    }

    const Size text = canvas.measure_text(TEXT, TEXT_FONT);
    const double text_x = waveform_x(height) + WAVEFORM_WIDTH + GAP;
    canvas.draw_text(TEXT, Point{text_x, (height - text.height) / 2}, TEXT_FONT, TEXT_COLOR);
}

}  // namespace quillory
