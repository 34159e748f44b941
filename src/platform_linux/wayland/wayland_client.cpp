#include "platform_linux/wayland/wayland_client.h"

#include <algorithm>

namespace quillory {

WlDisplayPtr connect_wayland_display() { return WlDisplayPtr(wl_display_connect(nullptr)); }

WaylandGlobals::WaylandGlobals(wl_display* display) : _registry(wl_display_get_registry(display)) {
    static constexpr wl_registry_listener LISTENER{&WaylandGlobals::_on_global, &WaylandGlobals::_on_global_remove};
    wl_registry_add_listener(_registry, &LISTENER, this);
    wl_display_roundtrip(display);
}

WaylandGlobals::~WaylandGlobals() {
    if (_registry) wl_registry_destroy(_registry);
}

void* WaylandGlobals::bind(const wl_interface* interface, std::uint32_t max_version) const {
    const auto found = _globals.find(interface->name);
    if (found == _globals.end()) return nullptr;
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
    std::erase_if(self->_globals, [name](const auto& entry) { return entry.second.name == name; });
}

std::set<std::string> wayland_global_interfaces() {
    std::set<std::string> names;
    const WlDisplayPtr display = connect_wayland_display();
    if (!display) return names;
    struct Collector {
        static void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            static_cast<std::set<std::string>*>(data)->insert(interface);
        }
        static void remove(void*, wl_registry*, std::uint32_t) {}
    };
    static constexpr wl_registry_listener LISTENER{&Collector::global, &Collector::remove};
    WlRegistryPtr registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &LISTENER, &names);
    wl_display_roundtrip(display.get());
    return names;
}

}  // namespace quillory
