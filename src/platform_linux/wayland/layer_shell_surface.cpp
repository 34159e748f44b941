/*
 * Shows a picture drawn by a callback as a click-through overlay at a fixed place on an output.
 * The constructor sets up the surface and commits it without a buffer; drawing waits for the
 * compositor's configure. redraw() only marks the picture as due, and the configure, frame and
 * buffer release events each try again through _draw_if_due, which draws when all its conditions
 * hold. So there is at most one drawing per frame shown, and requests in between merge into one.
 */
#include "platform_linux/wayland/layer_shell_surface.h"

#include <cmath>
#include <iostream>
#include <string>
#include <utility>

namespace quillory::wayland {
namespace {

// The layer shell's name for what these surfaces are.
constexpr const char* NAMESPACE = "quillory-indicator";

// The listeners are given `this` as their data, so the object must keep its address for as long as
// its proxies live.
LayerShellSurface& surface_of(void* data) { return *static_cast<LayerShellSurface*>(data); }

const zwlr_layer_surface_v1_listener LAYER_SURFACE_LISTENER = {
    .configure = [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t) {
        surface_of(data).configured(serial);
    },
    .closed = [](void* data, zwlr_layer_surface_v1*) { surface_of(data).closed(); },
};

const wl_callback_listener FRAME_LISTENER = {
    .done = [](void* data, wl_callback*, std::uint32_t) { surface_of(data).frame_shown(); },
};

int whole(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

LayerShellSurface::LayerShellSurface(std::shared_ptr<Connection> connection, const Rect& frame, const Rect& screen,
                                     FloatingLayer::Draw draw)
    : _connection(std::move(connection)), _draw(std::move(draw)), _width(whole(frame.width)),
      _height(whole(frame.height)) {
    // An early return leaves _surface null, and redraw() then does nothing.
    if (_connection->failed() || _width <= 0 || _height <= 0) return;
    const Output* output = _connection->output_for(screen);
    // A buffer scale needs wl_surface version 3.
    if (output && wl_compositor_get_version(_connection->compositor()) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
        _scale = output->scale;
    }
    std::string error;
    // Buffers are measured in pixels, the surface in logical units: 200 by 50 at scale 2 needs a
    // buffer of 400 by 100, while the size set below stays 200 by 50.
    _buffers = ShmBuffers::make(_connection->shm(), _width * _scale, _height * _scale, error,
                                [this] { buffer_released(); });
    if (!_buffers) {
        std::cout << "[Overlay] A floating window cannot be shown: " << error << std::endl;
        return;
    }
    _surface.reset(wl_compositor_create_surface(_connection->compositor()));
    {
        // A region with nothing added is empty. The compositor copies it on the request, so it can
        // go at the end of this block.
        const Ptr<wl_region> nothing(wl_compositor_create_region(_connection->compositor()));
        wl_surface_set_input_region(_surface.get(), nothing.get());  // the mouse goes through
    }
    // With a null output the compositor chooses one.
    _layer_surface.reset(zwlr_layer_shell_v1_get_layer_surface(_connection->layer_shell(), _surface.get(),
                                                               output ? output->output.get() : nullptr,
                                                               ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, NAMESPACE));
    zwlr_layer_surface_v1_add_listener(_layer_surface.get(), &LAYER_SURFACE_LISTENER, this);
    zwlr_layer_surface_v1_set_size(_layer_surface.get(), static_cast<std::uint32_t>(_width),
                                   static_cast<std::uint32_t>(_height));
    // Margins from the top-left corner of the output: the frame's place on its screen.
    const Rect place = output ? output->frame() : screen;
    zwlr_layer_surface_v1_set_anchor(_layer_surface.get(),
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // The order is top, right, bottom, left. Frame and output share global coordinates: a frame at
    // x 2000 on an output that starts at 1920 gets a left margin of 80.
    zwlr_layer_surface_v1_set_margin(_layer_surface.get(), whole(frame.y - place.y), 0, 0, whole(frame.x - place.x));
    // Placed against the full screen, never pushed aside by panels.
    zwlr_layer_surface_v1_set_exclusive_zone(_layer_surface.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(_layer_surface.get(),
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // This commit must carry no buffer: the layer shell allows one only after the first configure
    // is acknowledged.
    wl_surface_commit(_surface.get());  // the compositor answers with a configure
    _connection->flush();
}

LayerShellSurface::~LayerShellSurface() {
    // The order matters: the layer surface goes before the wl_surface it gives a role to, and the
    // buffers go last, once no surface uses them.
    _frame.reset();
    _layer_surface.reset();
    _surface.reset();
    _buffers.reset();
    _connection->flush();  // gone from the screen now, not with the next request
}

void LayerShellSurface::redraw() {
    _due = true;
    _draw_if_due();
}

void LayerShellSurface::configured(std::uint32_t serial) {
    // The acknowledgement has to come before the commit that answers this configure, so it
    // precedes any drawing.
    zwlr_layer_surface_v1_ack_configure(_layer_surface.get(), serial);
    _configured = true;
    _draw_if_due();
}

// The compositor will not show it again (its output went away): it stays closed.
void LayerShellSurface::closed() {
    // Without a surface _draw_if_due returns at once, so later calls of redraw() have no effect.
    // The buffers stay until the destructor.
    _frame.reset();
    _layer_surface.reset();
    _surface.reset();
    _configured = false;
}

void LayerShellSurface::frame_shown() {
    // Must be cleared first, as a pending frame callback blocks drawing.
    _frame.reset();
    _draw_if_due();
}

void LayerShellSurface::buffer_released() { _draw_if_due(); }

void LayerShellSurface::_draw_if_due() {
    // _due survives each of these returns, so a picture held back by a missing configure or a
    // pending frame is drawn when that event comes.
    if (!_due || !_configured || _frame || !_surface || _connection->failed()) return;
    ShmBuffers::Buffer* buffer = _buffers->free_buffer();
    if (!buffer) return;  // the release brings it back here
    PixelFrame picture{buffer->pixels, _buffers->width(), _buffers->height(), _buffers->stride(), _scale};
    _draw(picture);
    _due = false;
    // The compositor may read the pixels from the commit until its release, so the buffer must not
    // be drawn into meanwhile.
    buffer->busy = true;
    wl_surface_attach(_surface.get(), buffer->buffer.get(), 0, 0);
    if (_scale != 1) wl_surface_set_buffer_scale(_surface.get(), _scale);
    // Damage is given in surface units, hence the size without the scale; it covers the whole
    // picture.
    wl_surface_damage(_surface.get(), 0, 0, _width, _height);
    // The callback belongs to the next commit, so it has to be requested before it.
    _frame.reset(wl_surface_frame(_surface.get()));
    wl_callback_add_listener(_frame.get(), &FRAME_LISTENER, this);
    wl_surface_commit(_surface.get());
    _connection->flush();
}

}  // namespace quillory::wayland
