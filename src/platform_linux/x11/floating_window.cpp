// The floating indicators' native touches on X11.
#include <string>

#include "core/platform/platform_floating_window.h"
#include "platform_linux/backend_selection.h"
// Xlib's macros clash with the headers above, so it comes last.
#include "platform_linux/x11/x11_display.h"

namespace quillory {

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs. Under a
// Wayland compositor (XWayland) every window is blended, whether or not one claims it.
bool platform_has_compositor() {
    if (detect_session(SessionEnvironment::from_process()).kind == SessionKind::wayland) return true;
    const X11DisplayPtr display = open_x11_display();
    if (!display) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.c_str(), False);
    return XGetSelectionOwner(display.get(), selection) != None;
}

// Qt's window flags (override-redirect, no input, empty input shape) already do it all.
void platform_prepare_floating_window(std::uintptr_t) {}

}  // namespace quillory
