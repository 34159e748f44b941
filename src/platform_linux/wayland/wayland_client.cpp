/*
 * Asks the compositor which globals it announces and binds them by interface name. WaylandGlobals
 * fills its map from a registry listener during the constructor's round trip, and the listener
 * stays attached, so later dispatches of the same display can still add or remove entries.
 * roundtrip_before waits for an answer only up to a deadline; wayland_global_interfaces uses it on
 * a connection that lives for one call.
 */
#include "platform_linux/wayland/wayland_client.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform_linux/wayland/wayland_objects.h"

namespace quillory {

WlDisplayPtr connect_wayland_display() { return WlDisplayPtr(wl_display_connect(nullptr)); }

WaylandGlobals::WaylandGlobals(wl_display* display) : _registry(wl_display_get_registry(display)) {
    // Static because libwayland keeps the listener's address instead of copying it. It keeps
    // `this` as well, so the object must stay where it was built.
    static constexpr wl_registry_listener LISTENER{&WaylandGlobals::_on_global, &WaylandGlobals::_on_global_remove};
    wl_registry_add_listener(_registry, &LISTENER, this);
    wl_display_roundtrip(display);
}

WaylandGlobals::~WaylandGlobals() {
    // The registry is a proxy on the display, so this object has to go before the display is
    // disconnected.
    if (_registry) wl_registry_destroy(_registry);
}

void* WaylandGlobals::bind(const wl_interface* interface, std::uint32_t max_version) const {
    const auto found = _globals.find(interface->name);
    if (found == _globals.end()) return nullptr;
    // Asking for more than the compositor offers is a protocol error. Offered 7, `max_version` 5
    // and a compiled interface at 8 bind version 5.
    const std::uint32_t version = std::min({found->second.version, max_version, static_cast<std::uint32_t>(interface->version)});
    return wl_registry_bind(_registry, found->second.name, interface, version);
}

void WaylandGlobals::_on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
    auto* self = static_cast<WaylandGlobals*>(data);
    // The first seat is the one the user types on; later ones (rare) are left alone.
    self->_globals.try_emplace(interface, Global{name, version});
}

void WaylandGlobals::_on_global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandGlobals*>(data);
    // A removal carries only the numeric name, hence the search by value. A second seat passed
    // over earlier does not step in for a removed first one.
    std::erase_if(self->_globals, [name](const auto& entry) { return entry.second.name == name; });
}

bool roundtrip_before(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    struct Answer {
        static void done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
    };
    static constexpr wl_callback_listener LISTENER{&Answer::done};
    bool answered = false;
    const wayland::Ptr<wl_callback> callback(wl_display_sync(display));
    if (!callback) return false;
    wl_callback_add_listener(callback.get(), &LISTENER, &answered);
    const int fd = wl_display_get_fd(display);
    while (!answered) {
        // Events already read but not dispatched go first; only then may the socket be read.
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
            continue;
        }
        short wanted = POLLIN;
        // From here a read is announced: each path must end in wl_display_read_events or
        // wl_display_cancel_read, or other readers of this display could wait forever.
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                return false;
            }
            wanted |= POLLOUT;  // the socket is full: wait for room as well as for events
        }
        // Rounded up, so 0.4 ms left still polls for 1 ms instead of spinning with a zero timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, wanted, 0};
        const int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count())) : 0;
        // Nothing to read: an interrupted poll or mere room to write goes round again, while a
        // timeout or a dead socket ends the wait.
        if (ready <= 0 || !(entry.revents & POLLIN)) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && !(entry.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;  // room to write
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

std::set<std::string> wayland_global_interfaces(std::chrono::milliseconds timeout) {
    // Taken before connecting, so the time spent connecting counts against the timeout too.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const WlDisplayPtr display = connect_wayland_display();
    if (!display) return {};
    std::set<std::string> names;
    struct Collector {
        static void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            static_cast<std::set<std::string>*>(data)->insert(interface);
        }
        static void remove(void*, wl_registry*, std::uint32_t) {}
    };
    static constexpr wl_registry_listener LISTENER{&Collector::global, &Collector::remove};
    WlRegistryPtr registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &LISTENER, &names);
    // A compositor that does not answer in time offers nothing we could rely on.
    if (!roundtrip_before(display.get(), deadline)) names.clear();
    return names;
}

}  // namespace quillory
