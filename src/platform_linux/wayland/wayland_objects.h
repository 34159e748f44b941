#pragma once

// Owning handles for the Wayland objects of our own client connections: each goes with the
// request that ends it on the compositor's side (or just the proxy, for globals that have
// none). Internal to the Wayland code of the Linux platform layer.
#include <wayland-client.h>

#include <memory>

#include "wayland-protocols/wlr-data-control-unstable-v1-client.h"
#include "wayland-protocols/wlr-foreign-toplevel-management-unstable-v1-client.h"
#include "wayland-protocols/xdg-output-unstable-v1-client.h"
// The layer shell names an argument `namespace`, a keyword in C++. Everything the header
// includes is in already.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define namespace layer_namespace
#include "wayland-protocols/wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace quillory::wayland {

template <typename T>
struct Destroy;

#define QUILLORY_WAYLAND_DESTROY(type, call)         \
    template <>                                      \
    struct Destroy<type> {                           \
        void operator()(type* object) const { call; } \
    }

QUILLORY_WAYLAND_DESTROY(wl_display, wl_display_disconnect(object));
QUILLORY_WAYLAND_DESTROY(wl_registry, wl_registry_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_compositor, wl_compositor_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_shm, wl_shm_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_shm_pool, wl_shm_pool_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_buffer, wl_buffer_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_surface, wl_surface_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_region, wl_region_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_callback, wl_callback_destroy(object));
// Released where the seat knows the request (version 3 on), else only forgotten.
QUILLORY_WAYLAND_DESTROY(wl_keyboard, wl_keyboard_get_version(object) >= WL_KEYBOARD_RELEASE_SINCE_VERSION
                                          ? wl_keyboard_release(object)
                                          : wl_keyboard_destroy(object));
QUILLORY_WAYLAND_DESTROY(zxdg_output_manager_v1, zxdg_output_manager_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zxdg_output_v1, zxdg_output_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(wl_seat, wl_seat_get_version(object) >= WL_SEAT_RELEASE_SINCE_VERSION ? wl_seat_release(object)
                                                                                                : wl_seat_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_data_control_manager_v1, zwlr_data_control_manager_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_data_control_device_v1, zwlr_data_control_device_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_data_control_offer_v1, zwlr_data_control_offer_v1_destroy(object));
// The manager has no destructor request: its proxy goes once the compositor has said
// `finished` (or with the connection). Each toplevel handle is destroyed with its request.
QUILLORY_WAYLAND_DESTROY(zwlr_foreign_toplevel_manager_v1, zwlr_foreign_toplevel_manager_v1_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_foreign_toplevel_handle_v1, zwlr_foreign_toplevel_handle_v1_destroy(object));
// Release and destroy are requests only from version 3 on; older objects just go.
QUILLORY_WAYLAND_DESTROY(wl_output, wl_output_get_version(object) >= WL_OUTPUT_RELEASE_SINCE_VERSION
                                        ? wl_output_release(object)
                                        : wl_output_destroy(object));
QUILLORY_WAYLAND_DESTROY(zwlr_layer_shell_v1,
                         zwlr_layer_shell_v1_get_version(object) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION
                             ? zwlr_layer_shell_v1_destroy(object)
                             : wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object)));

#undef QUILLORY_WAYLAND_DESTROY

template <typename T>
using Ptr = std::unique_ptr<T, Destroy<T>>;

}  // namespace quillory::wayland
