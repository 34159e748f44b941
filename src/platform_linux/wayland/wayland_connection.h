#pragma once

#include <QSocketNotifier>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "core/ui/geometry.h"
#include "platform_linux/wayland/wayland_objects.h"

namespace quillory::wayland {

// One screen of the compositor, in desktop coordinates (logical points).
struct Output {
    Ptr<wl_output> output;
    Ptr<zxdg_output_v1> xdg_output;
    std::uint32_t name = 0;  // the registry's name of the global
    // From wl_output: the place, the current mode in pixels and the integer scale.
    int x = 0;
    int y = 0;
    int mode_width = 0;
    int mode_height = 0;
    int scale = 1;
    // From xdg-output, where the compositor offers it: the logical place and size.
    std::optional<Rect> logical;

    Rect frame() const;
};

// Our own client connection to the session's compositor, beside the toolkit's, for what
// the toolkit cannot do (layer-shell surfaces). Its events are read on the main thread when
// the socket has some (a socket notifier): idle, it costs nothing. A broken connection is
// reported once on standard output and then stays quiet. Main thread only.
class Connection {
public:
    // Connects to WAYLAND_DISPLAY and learns the globals and the outputs; null, with the
    // reason in `error`, when there is no compositor to reach.
    static std::unique_ptr<Connection> connect(std::string& error);
    // Wraps a display just connected; connect() does the rest.
    explicit Connection(Ptr<wl_display> display);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_compositor* compositor() const { return _compositor.get(); }
    wl_shm* shm() const { return _shm.get(); }
    zwlr_layer_shell_v1* layer_shell() const { return _layer_shell.get(); }

    // The output showing `screen`: the one with that frame, else the one holding its
    // middle; null when none does.
    const Output* output_for(const Rect& screen) const;

    // Sends the requests made so far.
    void flush();
    // Whether the connection has broken; nothing is shown on it any more.
    bool failed() const { return _failed; }

    // The registry's events: a global offered, a global gone.
    void on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void on_global_remove(std::uint32_t name);

private:
    void _watch_xdg_output(Output& output);
    void _read();
    void _fail(const std::string& what);

    // Declared in the order they are made; the display goes last.
    Ptr<wl_display> _display;
    Ptr<wl_registry> _registry;
    Ptr<wl_compositor> _compositor;
    Ptr<wl_shm> _shm;
    Ptr<zwlr_layer_shell_v1> _layer_shell;
    Ptr<zxdg_output_manager_v1> _xdg_output_manager;
    std::list<Output> _outputs;  // a list: the listeners hold pointers to its elements
    std::unique_ptr<QSocketNotifier> _notifier;
    bool _failed = false;
};

}  // namespace quillory::wayland
