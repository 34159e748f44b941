#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/ui/canvas.h"
#include "core/ui/geometry.h"

namespace quillory {

// A borderless, always-on-top window that never takes the keyboard focus and lets the mouse
// through, shaped as a capsule. Destroying it closes the window. Main thread only.
class FloatingSurface {
public:
    virtual ~FloatingSurface() = default;
    // Repaints soon, through the painter given at opening; never waits for the paint.
    virtual void redraw() = 0;
};

// Screens in desktop coordinates (top-left origin, y downward) and the pointer on them.
struct ScreenLayout {
    Point pointer;
    std::vector<Rect> screens;
    std::size_t main_screen = 0;
};

// The desktop side of the floating indicators. Main thread only.
class FloatingSurfaces : public TextMeasure {
public:
    using Painter = std::function<void(Canvas&)>;

    virtual ScreenLayout screen_layout() const = 0;
    // Opens and shows a surface at `frame` (desktop coordinates) that paints with `paint`.
    virtual std::unique_ptr<FloatingSurface> open(const Rect& frame, Painter paint) = 0;
    // The decoded image, or null when the file is missing or unreadable.
    virtual std::shared_ptr<const CanvasImage> load_image(const std::filesystem::path& file) = 0;
};

}  // namespace quillory
