#include "platform_linux/focused_app.h"

#include "platform_linux/wayland/compositor_ipc.h"
#include "platform_linux/x11/x11_active_window.h"
#include "platform_linux/x11/x11_reachable.h"

namespace quillory {

std::string focused_app_id(FocusedAppBackend backend, const SessionEnvironment& environment) {
    switch (backend) {
        case FocusedAppBackend::none: return {};
        case FocusedAppBackend::x11_active_window: return x11_active_window_class();
        case FocusedAppBackend::sway_ipc: return sway_focused_app(environment.swaysock.value_or(""));
        case FocusedAppBackend::hyprland_ipc: return hyprland_active_app(hyprland_socket_path(environment.hyprland.value_or("")));
    }
    return {};
}

std::string focused_app_id() {
    const SessionEnvironment environment = SessionEnvironment::from_process();
    // An X server is asked for only where the compositor offers nothing of its own.
    FocusedAppBackend backend = choose_focused_app(environment, false);
    if (backend == FocusedAppBackend::none) backend = choose_focused_app(environment, x11_server_reachable());
    return focused_app_id(backend, environment);
}

}  // namespace quillory
