#pragma once

#include <string>

#include "core/ui/bar_animation.h"
#include "core/ui/canvas.h"
#include "core/ui/color.h"

namespace quillory {

// The recording indicator's picture: a dark capsule holding the mode icon, the level bars
// and the app's name.
namespace overlay_look {

inline constexpr Size WINDOW_SIZE{180, 34};
inline constexpr Rgb COLOR_BLACK{0.05, 0.05, 0.05};
inline constexpr double FILL_ALPHA = 0.7;
inline constexpr Rgba OUTLINE{0.2, 0.2, 0.2, 0.5};
inline constexpr double OUTLINE_WIDTH = 1.0;
inline constexpr double INSET = 6;
inline constexpr double GAP = 8;
inline constexpr double WAVEFORM_WIDTH = 60;
inline constexpr double BAR_WIDTH = 2;
inline constexpr Font TEXT_FONT{10, 0.3};
inline constexpr Rgba TEXT_COLOR{1, 1, 1, 1};
inline constexpr const char* TEXT = "quillory";
inline constexpr const char* DEFAULT_ICON = "icon_blue.png";

}  // namespace overlay_look

// What one frame shows.
struct OverlayPicture {
    Rgb accent = COLOR_BLUE;
    const CanvasImage* icon = nullptr;  // none: the icon square stays empty
    BarAnimation::Heights bar_heights{};
};

// The left edge of bar `index` in a surface `height` points high.
double overlay_bar_x(double height, int index);

// Draws one frame over the canvas's whole size.
void draw_recording_overlay(Canvas& canvas, const OverlayPicture& picture);

}  // namespace quillory
