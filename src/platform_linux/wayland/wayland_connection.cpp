/*
 * Runs a Wayland connection of its own inside Qt's event loop and keeps a current picture of the
 * compositor's screens. connect() collects globals and outputs with two blocking round trips, then
 * a socket notifier calls _read, whose dispatch lets the listeners update the same Connection and
 * Output objects in place. Requests wait in libwayland's buffer until a flush. An error while
 * reading, dispatching or flushing leads to _fail, after which _read and flush do nothing.
 */
#include "platform_linux/wayland/wayland_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

namespace quillory::wayland {
namespace {

// The versions whose requests and events the code below knows.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
// wl_output sends its name and description only from version 4 on, so at 3 those two handlers are
// not called.
constexpr std::uint32_t OUTPUT_VERSION = 3;
constexpr std::uint32_t LAYER_SHELL_VERSION = 3;
constexpr std::uint32_t XDG_OUTPUT_MANAGER_VERSION = 3;

// Binds at the lower of both versions: offered 6 and known 4 gives 4, so no event arrives that the
// listeners have no handler for.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t known) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, known)));
}

Output& output_of(void* data) { return *static_cast<Output*>(data); }

// Position and size arrive as separate events, and whichever comes first creates the rectangle.
// Until the other arrives its half holds Rect's defaults, yet frame() already prefers this
// rectangle.
Rect& logical_of(void* data) {
    Output& output = output_of(data);
    if (!output.logical) output.logical = Rect{};
    return *output.logical;
}

// Values take effect as each event arrives, not at `done`. The scale is held at 1 or more because
// frame() divides by it. The empty handlers are needed: libwayland aborts when an event meets a
// null one.
const wl_output_listener OUTPUT_LISTENER = {
    .geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {
        output_of(data).x = x;
        output_of(data).y = y;
    },
    .mode = [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        // A compositor may list several modes for an output; only the current one describes what
        // is on screen.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        output_of(data).mode_width = width;
        output_of(data).mode_height = height;
    },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*, std::int32_t factor) { output_of(data).scale = std::max(1, factor); },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener XDG_OUTPUT_LISTENER = {
    .logical_position = [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        Rect& logical = logical_of(data);
        logical.x = x;
        logical.y = y;
    },
    .logical_size = [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        Rect& logical = logical_of(data);
        logical.width = width;
        logical.height = height;
    },
    .done = [](void*, zxdg_output_v1*) {},
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

const wl_registry_listener REGISTRY_LISTENER = {
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<Connection*>(data)->on_global(registry, name, interface, version);
    },
    .global_remove = [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<Connection*>(data)->on_global_remove(name);
    },
};

// Left and top edges are inside, right and bottom outside: with two 1920-wide screens side by
// side, x = 1920 belongs to the second alone.
bool contains(const Rect& area, double x, double y) {
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

}  // namespace

// Without a logical rectangle the size is the mode divided by the integer scale: 3840x2160 at
// scale 2 gives 1920x1080. The division is between integers, so a remainder is dropped before the
// conversion to double.
Rect Output::frame() const {
    if (logical) return *logical;
    return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(mode_width / scale),
                static_cast<double>(mode_height / scale)};
}

std::unique_ptr<Connection> Connection::connect(std::string& error) {
    Ptr<wl_display> display(wl_display_connect(nullptr));
    if (!display) {
        error = std::string("cannot reach the Wayland compositor (") + std::strerror(errno) + ")";
        return nullptr;
    }
    auto connection = std::make_unique<Connection>(std::move(display));
    wl_display* raw = connection->_display.get();
    connection->_registry.reset(wl_display_get_registry(raw));
    // The handlers get the address of the heap object, which stays valid when the unique_ptr is
    // returned. They run inside the round trips below and bind the globals from there.
    wl_registry_add_listener(connection->_registry.get(), &REGISTRY_LISTENER, connection.get());
    // The first round trip lists the globals; the second brings the outputs' descriptions.
    if (wl_display_roundtrip(raw) < 0 || wl_display_roundtrip(raw) < 0) {
        error = std::string("the Wayland compositor broke the connection (") + std::strerror(wl_display_get_error(raw)) + ")";
        return nullptr;
    }
    // Created after the blocking round trips, so _read takes over only once they are done. The
    // lambda may hold a raw pointer because the connection owns the notifier and destroys it
    // first.
    connection->_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(raw), QSocketNotifier::Read);
    QObject::connect(connection->_notifier.get(), &QSocketNotifier::activated, connection->_notifier.get(),
                     [self = connection.get()] { self->_read(); });
    return connection;
}

Connection::Connection(Ptr<wl_display> display) : _display(std::move(display)) {}

// The notifier goes first so that no _read can run during teardown. The proxies must go before the
// display they belong to, which is released last, as a member.
Connection::~Connection() {
    _notifier.reset();
    _outputs.clear();
    _xdg_output_manager.reset();
    _layer_shell.reset();
    _shm.reset();
    _compositor.reset();
    _registry.reset();
    // Destroying the proxies only queues requests; this sends them before the display disconnects.
    if (!_failed) wl_display_flush(_display.get());
}

// Runs during connect() and again whenever a global appears later, such as a newly plugged screen.
// Interfaces not named here are ignored.
void Connection::on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view kind(interface);
    if (kind == wl_compositor_interface.name) {
        _compositor.reset(bind<wl_compositor>(registry, name, &wl_compositor_interface, version, COMPOSITOR_VERSION));
    } else if (kind == wl_shm_interface.name) {
        _shm.reset(bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        _layer_shell.reset(
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, LAYER_SHELL_VERSION));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        _xdg_output_manager.reset(bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface,
                                                               version, XDG_OUTPUT_MANAGER_VERSION));
        // The manager may be announced after some outputs. Those catch up here, while outputs
        // announced later are handled in their own branch, so the order does not matter.
        for (Output& output : _outputs) _watch_xdg_output(output);
    } else if (kind == wl_output_interface.name) {
        // The element is placed in the list before its listener is added, since the listener needs
        // its final address.
        Output& output = _outputs.emplace_back();
        output.name = name;
        output.output.reset(bind<wl_output>(registry, name, &wl_output_interface, version, OUTPUT_VERSION));
        wl_output_add_listener(output.output.get(), &OUTPUT_LISTENER, &output);
        _watch_xdg_output(output);
    }
}

// Only outputs are dropped; the name of another global matches nothing. A pointer obtained from
// output_for is dead once its output is removed.
void Connection::on_global_remove(std::uint32_t name) {
    _outputs.remove_if([name](const Output& output) { return output.name == name; });
}

void Connection::_watch_xdg_output(Output& output) {
    if (!_xdg_output_manager || output.xdg_output) return;
    output.xdg_output.reset(zxdg_output_manager_v1_get_xdg_output(_xdg_output_manager.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdg_output.get(), &XDG_OUTPUT_LISTENER, &output);
}

// The middle serves when frames differ slightly: a 1707x960 screen against a 1706x960 output at
// the same origin has its middle at 853.5, 480, inside that output. With mirrored outputs the one
// announced first wins.
const Output* Connection::output_for(const Rect& screen) const {
    for (const Output& output : _outputs) {
        if (output.frame() == screen) return &output;
    }
    for (const Output& output : _outputs) {
        if (contains(output.frame(), screen.x + screen.width / 2, screen.y + screen.height / 2)) return &output;
    }
    return nullptr;
}

void Connection::flush() {
    if (_failed) return;
    // EAGAIN means the socket is full, not broken: the rest stays buffered and goes out with a
    // later flush.
    if (wl_display_flush(_display.get()) < 0 && errno != EAGAIN) _fail(std::strerror(errno));
}

// Reads what the socket holds without ever waiting for more, then runs the listeners.
void Connection::_read() {
    if (_failed) return;
    wl_display* display = _display.get();
    // A nonzero result means events are already queued, so reading is skipped and they are
    // dispatched below. Unread data keeps the socket readable, and the notifier fires again.
    if (wl_display_prepare_read(display) == 0 && wl_display_read_events(display) < 0) {
        _fail(std::strerror(wl_display_get_error(display)));
        return;
    }
    if (wl_display_dispatch_pending(display) < 0) {
        _fail(std::strerror(wl_display_get_error(display)));
        return;
    }
    // Handlers may have queued requests, such as binding a new output, which would otherwise sit
    // in the buffer.
    flush();
}

void Connection::_fail(const std::string& what) {
    _failed = true;
    // A socket that has hung up stays readable, so an enabled notifier would keep waking the event
    // loop.
    if (_notifier) _notifier->setEnabled(false);
    std::string detail = what;
    const wl_interface* interface = nullptr;
    std::uint32_t object = 0;
    // `interface` stays null when the break was not a protocol error, and the detail is then left
    // out.
    const std::uint32_t code = wl_display_get_protocol_error(_display.get(), &interface, &object);
    if (interface) detail += " (protocol error " + std::to_string(code) + " on " + interface->name + ")";
    std::cout << "[Overlay] The Wayland connection broke: " << detail << "; the floating windows stay hidden" << std::endl;
}

}  // namespace quillory::wayland
