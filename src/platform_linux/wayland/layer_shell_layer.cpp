/*
 * Opens floating windows as layer shell surfaces that share one Wayland connection, and tells
 * beforehand whether a connection has the globals they need.
 */
#include "platform_linux/wayland/layer_shell_layer.h"

#include <utility>

#include "platform_linux/wayland/layer_shell_surface.h"

namespace quillory::wayland {

LayerShellLayer::LayerShellLayer(std::shared_ptr<Connection> connection) : _connection(std::move(connection)) {}

std::unique_ptr<FloatingSurface> LayerShellLayer::open(const Rect& frame, const Rect& screen, Draw draw) {
    // The surface gets its own share of the connection, which therefore stays alive even after the
    // layer is gone.
    return std::make_unique<LayerShellSurface>(_connection, frame, screen, std::move(draw));
}

bool LayerShellLayer::usable(const Connection& connection) {
    return connection.layer_shell() && connection.compositor() && connection.shm();
}

}  // namespace quillory::wayland
