#pragma once

#include <memory>

#include "core/platform/platform_floating_window.h"
#include "platform_linux/wayland/wayland_connection.h"

namespace quillory::wayland {

// The floating windows of a Wayland session whose compositor offers the layer shell
// (wlroots compositors, KDE), on our own connection to it. Main thread only.
class LayerShellLayer final : public FloatingLayer {
public:
    // `connection` must offer the layer shell, the compositor and shared memory.
    explicit LayerShellLayer(std::shared_ptr<Connection> connection);

    std::unique_ptr<FloatingSurface> open(const Rect& frame, const Rect& screen, Draw draw) override;

    // Whether `connection` offers what the layer needs.
    static bool usable(const Connection& connection);

private:
    std::shared_ptr<Connection> _connection;
};

}  // namespace quillory::wayland
