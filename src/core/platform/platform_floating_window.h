#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ui/floating_surface.h"
#include "core/ui/geometry.h"

// Native touches of the floating indicators' windows, defined once per platform library.
namespace quillory {

// Whether the window system blends translucent windows with what lies under them. Without
// it (a bare X server) a floating window is cut to its capsule shape instead.
bool platform_has_compositor();

// Called with a floating window's native handle (`QWidget::winId`) once it is shown: on
// macOS it lifts the window above floating windows, puts it on every desktop space and
// lets the mouse through; X11 needs nothing beyond the toolkit's window flags.
void platform_prepare_floating_window(std::uintptr_t native_handle);

// One picture for a floating surface: premultiplied 32-bit ARGB pixels in the machine's
// byte order, `stride` bytes a row, `scale` pixels a point. The memory belongs to the layer
// and is valid only during the call that hands it out.
struct PixelFrame {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int scale = 1;
};

// Floating surfaces the platform shows itself, where the toolkit's own windows cannot stay
// above the others without taking the focus (a Wayland session). Main thread only.
class FloatingLayer {
public:
    using Draw = std::function<void(PixelFrame&)>;

    virtual ~FloatingLayer() = default;
    // Shows a surface at `frame` on the screen whose full frame is `screen` (both in desktop
    // coordinates). `draw` fills a picture whenever one is due: once the surface is placed,
    // then after each `redraw`, as fast as the desktop shows them. The surface lets the mouse
    // through and never takes the keyboard focus.
    virtual std::unique_ptr<FloatingSurface> open(const Rect& frame, const Rect& screen, Draw draw) = 0;
};

// The platform's own floating layer for this session, or null where the toolkit's windows
// float as they should (macOS, X11, XWayland). `toolkit_platform` names the windowing system
// the toolkit runs on ("xcb", "wayland", "cocoa"). Logs the choice once. Main thread, after
// the toolkit has started.
std::shared_ptr<FloatingLayer> make_platform_floating_layer(const std::string& toolkit_platform);

}  // namespace quillory
