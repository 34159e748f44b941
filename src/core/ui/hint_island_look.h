#pragma once

#include <string>

#include "core/ui/canvas.h"

namespace quillory {

// The hint island's picture: a capsule with a moving metal border (silver, or amber for
// the warning), a dark face, the white icon and one line of text.
namespace island_look {

inline constexpr double HEIGHT = 36;
inline constexpr double BORDER_WIDTH = 2.5;
inline constexpr double ANIMATION_SPEED = 0.04;  // radians of border phase per frame
inline constexpr int WEDGE_COUNT = 36;
inline constexpr Font TEXT_FONT{12, 0.4};
inline constexpr double LEFT_MARGIN = 10;
inline constexpr double TEXT_GAP = 8;
// The width counts the icon as this wide and leaves this much after the text.
inline constexpr double COUNTED_ICON_WIDTH = HEIGHT - 16 - 2 * BORDER_WIDTH;
inline constexpr double RIGHT_MARGIN = 16;
inline constexpr Rgb FACE{0.05, 0.05, 0.05};
inline constexpr double FACE_ALPHA = 0.85;
inline constexpr double RIM_WIDTH = 2.0;
inline constexpr Rgba WARNING_RIM{1.0, 0.75, 0.0, 0.15};
inline constexpr Rgba NORMAL_RIM{0.7, 0.7, 0.75, 0.12};
inline constexpr Rgb WARNING_TEXT{1.0, 0.82, 0.35};
inline constexpr Rgb NORMAL_TEXT{0.92, 0.92, 0.94};
inline constexpr const char* ICON = "icon_white.png";

}  // namespace island_look

// What one frame shows.
struct IslandPicture {
    std::string text;
    bool is_warning = false;
    double opacity = 1;  // scales every colour's alpha, the icon's included
    double phase = 0;    // border phase in radians
    const CanvasImage* icon = nullptr;
};

// The island's whole-point width for a text `text_width` points wide.
int island_width(double text_width);

// The border colour of a wedge whose leading edge lies at `angle` radians, at `phase`.
Rgb island_wedge_color(double angle, double phase, bool is_warning);

// The phase after one more frame, kept within 0..2π.
double next_island_phase(double phase);

// Draws one frame over the canvas's whole size.
void draw_hint_island(Canvas& canvas, const IslandPicture& picture);

}  // namespace quillory
