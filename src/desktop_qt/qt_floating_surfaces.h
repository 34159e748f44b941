#pragma once

#include <QImage>

#include <cstdint>
#include <functional>

#include "core/platform/platform_floating_window.h"
#include "core/ui/floating_surface.h"

namespace quillory {

class QtFontCache;

// The native touches a floating window gets (see core/platform/platform_floating_window.h).
struct FloatingWindowHooks {
    // Whether translucent windows are blended; empty means they are.
    std::function<bool()> has_compositor;
    // Runs with the window's native handle once it is shown; may be empty.
    std::function<void(std::uintptr_t)> prepare_window;
    // Where set, the surfaces are the platform's own (Wayland's layer shell) and the toolkit
    // only paints their pictures; the two functions above then go unused.
    std::shared_ptr<FloatingLayer> layer = nullptr;
};

// Floating indicator windows on Qt: frameless tool windows that stay on top, are shown
// without activation, never accept the focus and let mouse input through to the window
// beneath; without a compositor they are cut to their capsule. With a platform layer the
// surfaces are the layer's, painted here. Needs a QApplication; main thread only.
class QtFloatingSurfaces final : public FloatingSurfaces {
public:
    explicit QtFloatingSurfaces(FloatingWindowHooks hooks = {});

    ScreenLayout screen_layout() const override;
    std::unique_ptr<FloatingSurface> open(const Rect& frame, Painter paint) override;
    std::shared_ptr<const CanvasImage> load_image(const std::filesystem::path& file) override;
    Size measure_text(const std::string& text, const Font& font) const override;

private:
    FloatingWindowHooks _hooks;
};

// Paints `paint` into a transparent ARGB image of `size` points (device pixel ratio 1):
// the surface's picture without a window.
QImage render_offscreen(const Size& size, const FloatingSurfaces::Painter& paint);

// Paints `paint` for a surface of `size` points into a platform layer's picture, over
// transparency, at the picture's scale.
void render_into(PixelFrame& frame, const Size& size, const FloatingSurfaces::Painter& paint, QtFontCache& fonts);

}  // namespace quillory
