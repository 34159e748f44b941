/*
 * Answers which application has the focus by handing the question to one backend: X11, Sway's or
 * Hyprland's socket, or the compositor's window list. The overload without arguments settles the
 * backend first, widening its probes step by step, then calls the other overload. An empty string
 * stands both for no window and for no answer.
 */
#include "platform_linux/focused_app.h"

#include "platform_linux/wayland/compositor_ipc.h"
#include "platform_linux/wayland/foreign_toplevel.h"
#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/x11/x11_active_window.h"
#include "platform_linux/x11/x11_reachable.h"

namespace quillory {

std::string focused_app_id(FocusedAppBackend backend, const SessionEnvironment& environment) {
    switch (backend) {
        case FocusedAppBackend::none: return {};
        case FocusedAppBackend::x11_active_window: return x11_active_window_class();
        // An unset variable becomes an empty path, which the connection refuses, so the result is
        // "" and not an error.
        case FocusedAppBackend::sway_ipc: return sway_focused_app(environment.swaysock.value_or(""));
        case FocusedAppBackend::hyprland_ipc: return hyprland_active_app(hyprland_socket_path(environment.hyprland.value_or("")));
        case FocusedAppBackend::foreign_toplevel: return foreign_toplevel_focused_app();
    }
    return {};
}

std::string focused_app_id() {
    const SessionEnvironment environment = SessionEnvironment::from_process();
    // The compositor is asked for its list of windows only where it has no IPC we know, and an
    // X server only where it offers neither.
    FocusedAppBackend backend = choose_focused_app(environment, false, false);
    if (backend == FocusedAppBackend::none) {
        backend = choose_focused_app(environment, false, wayland_global_interfaces(COMPOSITOR_IPC_TIMEOUT).contains(FOREIGN_TOPLEVEL_MANAGER));
    }
    if (backend == FocusedAppBackend::none) backend = choose_focused_app(environment, x11_server_reachable(), false);
    return focused_app_id(backend, environment);
}

}  // namespace quillory
