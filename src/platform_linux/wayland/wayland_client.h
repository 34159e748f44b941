#pragma once

#include <wayland-client.h>

#include "platform_linux/wayland/wayland_objects.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quillory {

using WlDisplayPtr = wayland::Ptr<wl_display>;
using WlRegistryPtr = wayland::Ptr<wl_registry>;
using WlSeatPtr = wayland::Ptr<wl_seat>;
using WlKeyboardPtr = wayland::Ptr<wl_keyboard>;

// Connects to $WAYLAND_DISPLAY; nullptr when there is no compositor to reach.
WlDisplayPtr connect_wayland_display();

// The globals a compositor announces, by interface name: their numeric name and version.
// Owns the registry; filled by one round trip at construction.
class WaylandGlobals {
public:
    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    explicit WaylandGlobals(wl_display* display);
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;

    bool has(const std::string& interface) const { return _globals.contains(interface); }
    // Binds the global at the lower of its version and `max_version`; nullptr when absent.
    void* bind(const wl_interface* interface, std::uint32_t max_version) const;

private:
    static void _on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version);
    static void _on_global_remove(void* data, wl_registry* registry, std::uint32_t name);

    wl_registry* _registry = nullptr;
    std::map<std::string, Global> _globals;
};

// Sends the requests made so far and dispatches the compositor's events until it has answered
// all of them, as wl_display_roundtrip does, but gives up at `deadline`: false then, or when
// the connection breaks.
bool roundtrip_before(wl_display* display, std::chrono::steady_clock::time_point deadline);

// How long the probes at start wait for the compositor: a hung one must not hang the start.
inline constexpr std::chrono::milliseconds WAYLAND_PROBE_TIMEOUT{2000};

// The interface names the session's compositor announces, from a short connection of its
// own; empty when no compositor answers within `timeout`. Opens no dialog and changes nothing.
std::set<std::string> wayland_global_interfaces(std::chrono::milliseconds timeout = WAYLAND_PROBE_TIMEOUT);

}  // namespace quillory
