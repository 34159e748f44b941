#include "platform_linux/wayland/foreign_toplevel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <string_view>

#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/wayland/wayland_objects.h"

namespace quillory {
namespace {

using Clock = std::chrono::steady_clock;

// The version whose events the listeners below know (3 adds `parent`).
constexpr std::uint32_t MANAGER_VERSION = 3;

// One window of the compositor's list. Its events come in groups closed by `done`: only a
// finished group counts.
struct Toplevel {
    wayland::Ptr<zwlr_foreign_toplevel_handle_v1> handle;
    std::string app_id;
    bool activated = false;
    bool described = false;  // a first `done` has come
    bool closed = false;
    std::string pending_app_id;
    bool pending_activated = false;
};

bool holds_activated(const wl_array* states) {
    const auto* bytes = static_cast<const char*>(states->data);
    for (std::size_t offset = 0; offset + sizeof(std::uint32_t) <= states->size; offset += sizeof(std::uint32_t)) {
        std::uint32_t state = 0;
        std::memcpy(&state, bytes + offset, sizeof state);
        if (state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) return true;
    }
    return false;
}

// The compositor's list of windows as one short connection sees it: bound, read until every
// window announced is described, then stopped. Everything goes with the object.
class ToplevelList {
public:
    explicit ToplevelList(Clock::time_point deadline) : _deadline(deadline) {
        if (!_display) return;
        static constexpr wl_registry_listener REGISTRY{&ToplevelList::_on_global, &ToplevelList::_on_global_remove};
        _registry.reset(wl_display_get_registry(_display.get()));
        wl_registry_add_listener(_registry.get(), &REGISTRY, this);
        if (!roundtrip_before(_display.get(), _deadline) || _manager_name == 0) return;

        static constexpr zwlr_foreign_toplevel_manager_v1_listener MANAGER{&ToplevelList::_on_toplevel,
                                                                           &ToplevelList::_on_finished};
        _manager.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(_registry.get(), _manager_name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(_manager_version, MANAGER_VERSION))));
        zwlr_foreign_toplevel_manager_v1_add_listener(_manager.get(), &MANAGER, this);
        // The compositor sends each window and its details right after the bind; a window
        // whose `done` is still to come gets another round.
        while (roundtrip_before(_display.get(), _deadline)) {
            if (std::ranges::all_of(_toplevels, [](const Toplevel& toplevel) { return toplevel.described; })) {
                _complete = true;
                break;
            }
        }
    }

    ~ToplevelList() {
        if (!_manager || _finished) return;
        // No more windows wanted: the compositor answers with `finished`, after which the
        // manager is gone on its side; the proxy goes with the object either way.
        zwlr_foreign_toplevel_manager_v1_stop(_manager.get());
        roundtrip_before(_display.get(), _deadline);
    }

    ToplevelList(const ToplevelList&) = delete;
    ToplevelList& operator=(const ToplevelList&) = delete;

    // The activated window's app id; "" when none is, or the list is not complete.
    std::string activated_app_id() const {
        if (!_complete) return {};
        for (const Toplevel& toplevel : _toplevels) {
            if (toplevel.activated && !toplevel.closed) return toplevel.app_id;
        }
        return {};
    }

private:
    static void _on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
        auto* self = static_cast<ToplevelList*>(data);
        if (std::string_view(interface) == FOREIGN_TOPLEVEL_MANAGER && self->_manager_name == 0) {
            self->_manager_name = name;
            self->_manager_version = version;
        }
    }
    static void _on_global_remove(void*, wl_registry*, std::uint32_t) {}

    static void _on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        static constexpr zwlr_foreign_toplevel_handle_v1_listener HANDLE{
            &_on_title, &_on_app_id, &_on_output_enter, &_on_output_leave,
            &_on_state, &_on_done,   &_on_closed,       &_on_parent};
        auto* self = static_cast<ToplevelList*>(data);
        Toplevel& toplevel = self->_toplevels.emplace_back();
        toplevel.handle.reset(handle);
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HANDLE, &toplevel);
    }
    static void _on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<ToplevelList*>(data)->_finished = true;
    }

    static void _on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void _on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
        static_cast<Toplevel*>(data)->pending_app_id = app_id ? app_id : "";
    }
    static void _on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void _on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void _on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        static_cast<Toplevel*>(data)->pending_activated = holds_activated(states);
    }
    static void _on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->app_id = toplevel->pending_app_id;
        toplevel->activated = toplevel->pending_activated;
        toplevel->described = true;
    }
    static void _on_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->closed = true;
        toplevel->described = true;  // no `done` follows
    }
    static void _on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    // Declared in the order they are made; the display goes last.
    const Clock::time_point _deadline;
    wayland::Ptr<wl_display> _display{wl_display_connect(nullptr)};
    wayland::Ptr<wl_registry> _registry;
    std::uint32_t _manager_name = 0;
    std::uint32_t _manager_version = 0;
    wayland::Ptr<zwlr_foreign_toplevel_manager_v1> _manager;
    bool _finished = false;
    bool _complete = false;
    std::list<Toplevel> _toplevels;  // a list: each handle's listener holds its element
};

}  // namespace

std::string foreign_toplevel_focused_app(std::chrono::milliseconds timeout) {
    const ToplevelList list(Clock::now() + timeout);
    return list.activated_app_id();
}

}  // namespace quillory
