#pragma once

namespace quillory {

// An opaque RGB colour, each component within 0..1.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const Rgb&) const = default;
};

// Accent colours of the recording indicator: 8-bit values divided by 255.
inline constexpr Rgb COLOR_BLUE{1 / 255.0, 105 / 255.0, 252 / 255.0};
inline constexpr Rgb COLOR_GREEN{122 / 255.0, 219 / 255.0, 124 / 255.0};

}  // namespace quillory
