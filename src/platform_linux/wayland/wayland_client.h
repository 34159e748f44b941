#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quillory {

// Owning handles for Wayland client objects: each is destroyed (or the display disconnected)
// with the request its protocol names.
struct WlDisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using WlDisplayPtr = std::unique_ptr<wl_display, WlDisplayDeleter>;

struct WlRegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
using WlRegistryPtr = std::unique_ptr<wl_registry, WlRegistryDeleter>;
struct WlSeatDeleter {
    void operator()(wl_seat* seat) const { wl_seat_destroy(seat); }
};
using WlSeatPtr = std::unique_ptr<wl_seat, WlSeatDeleter>;
struct WlKeyboardDeleter {
    // Released where the seat knows the request (version 3 on), else only forgotten.
    void operator()(wl_keyboard* keyboard) const {
        if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(keyboard);
        } else {
            wl_keyboard_destroy(keyboard);
        }
    }
};
using WlKeyboardPtr = std::unique_ptr<wl_keyboard, WlKeyboardDeleter>;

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
