// What the session offers, asked of the session bus and the compositor without opening any dialog.
#include <QDBusConnection>

#include "platform_linux/backend_selection.h"
#include "platform_linux/wayland/data_control_device.h"
#include "platform_linux/wayland/foreign_toplevel.h"
#include "platform_linux/wayland/global_shortcuts_portal.h"
#include "platform_linux/wayland/remote_desktop_session.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "platform_linux/wayland/wayland_client.h"

namespace quillory {

// The X server's state is passed in, not tested, so the caller decides whether to risk a
// connection. Outside Wayland the remaining probes keep their defaults, and neither the bus nor a
// compositor is asked.
SessionProbes probe_session(SessionKind kind, bool x_server_reachable) {
    SessionProbes probes;
    probes.x_server_reachable = x_server_reachable;
    if (kind == SessionKind::wayland) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        probes.global_shortcuts_portal = GlobalShortcutsPortal::available(bus);
        probes.remote_desktop_portal = RemoteDesktopSession::available(bus);
        // The list is fetched once and searched three times, which spares a query for each
        // interface and makes the three answers describe the same moment.
        const std::set<std::string> globals = wayland_global_interfaces();
        probes.virtual_keyboard = globals.contains(VIRTUAL_KEYBOARD_MANAGER);
        probes.data_control = globals.contains(DataControlDevice::MANAGER_INTERFACE);
        probes.foreign_toplevel = globals.contains(FOREIGN_TOPLEVEL_MANAGER);
    }
    return probes;
}

}  // namespace quillory
