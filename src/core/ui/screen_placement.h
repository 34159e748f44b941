#pragma once

#include "core/ui/floating_surface.h"
#include "core/ui/geometry.h"

namespace quillory {

// Distance between the bottom of the screen's full frame and the indicators' bottom edge.
inline constexpr double INDICATOR_BOTTOM_MARGIN = 40;

// The frame of the first screen that contains the pointer (left and top edges inclusive,
// right and bottom exclusive), else the main screen's; an empty rectangle without screens.
Rect pointer_screen(const ScreenLayout& layout);

// A window of `size` centred horizontally on `screen`, its bottom edge
// INDICATOR_BOTTOM_MARGIN above the screen's bottom. Desktop coordinates, whole points
// (a half point of centring goes left).
Rect bottom_centre_frame(const Rect& screen, const Size& size);

}  // namespace quillory
