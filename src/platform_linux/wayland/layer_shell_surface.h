#pragma once

#include <cstdint>
#include <memory>

#include "core/platform/platform_floating_window.h"
#include "platform_linux/wayland/shm_buffers.h"
#include "platform_linux/wayland/wayland_connection.h"

namespace quillory::wayland {

// A floating window as a layer-shell surface: on the overlay layer above every window,
// placed on its output by margins from the top-left corner, never given the keyboard
// (keyboard interactivity none), with an empty input region so clicks reach the window
// beneath. Pictures are drawn into shared memory at the output's scale, one per frame the
// compositor shows: a redraw asked for while a frame is pending waits for it. Closing it is
// destroying it. Main thread only.
class LayerShellSurface final : public FloatingSurface {
public:
    LayerShellSurface(std::shared_ptr<Connection> connection, const Rect& frame, const Rect& screen,
                      FloatingLayer::Draw draw);
    ~LayerShellSurface() override;

    LayerShellSurface(const LayerShellSurface&) = delete;
    LayerShellSurface& operator=(const LayerShellSurface&) = delete;

    void redraw() override;

    // The compositor's events.
    void configured(std::uint32_t serial);
    void closed();
    void frame_shown();
    void buffer_released();

private:
    void _draw_if_due();

    const std::shared_ptr<Connection> _connection;
    const FloatingLayer::Draw _draw;
    int _width = 0;   // points
    int _height = 0;  // points
    int _scale = 1;   // pixels a point
    // In the order they are made, so they go in the reverse one: the frame callback, the
    // layer role, the surface, then the buffers it showed.
    std::unique_ptr<ShmBuffers> _buffers;
    Ptr<wl_surface> _surface;
    Ptr<zwlr_layer_surface_v1> _layer_surface;
    Ptr<wl_callback> _frame;
    bool _configured = false;
    bool _due = true;  // a picture is wanted: the first one, or one asked for by redraw()
};

}  // namespace quillory::wayland
