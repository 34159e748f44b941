#include "core/ui/screen_placement.h"

#include <cmath>

namespace quillory {

namespace {

bool contains(const Rect& rect, const Point& point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

}  // namespace

Rect pointer_screen(const ScreenLayout& layout) {
    for (const Rect& screen : layout.screens) {
        if (contains(screen, layout.pointer)) return screen;
    }
    if (layout.main_screen < layout.screens.size()) return layout.screens[layout.main_screen];
    return layout.screens.empty() ? Rect{} : layout.screens.front();
}

Rect bottom_centre_frame(const Rect& screen, const Size& size) {
    const double x = std::floor(screen.x + (screen.width - size.width) / 2);
    const double y = std::floor(screen.y + screen.height - INDICATOR_BOTTOM_MARGIN - size.height);
    return Rect{x, y, size.width, size.height};
}

}  // namespace quillory
