#pragma once

#include <optional>
#include <string>

namespace quillory {

enum class SessionKind { x11, wayland };

// Which desktop session runs: QUILLORY_SESSION (x11 or wayland) when set to one of those,
// else XDG_SESSION_TYPE, else WAYLAND_DISPLAY (Wayland) or DISPLAY (X11).
struct SessionDetection {
    SessionKind kind = SessionKind::x11;
    std::string reason;                  // what decided it, for the start-up log
    std::optional<std::string> warning;  // an override that could not be used, said once
};

struct SessionEnvironment {
    std::optional<std::string> quillory_session;  // QUILLORY_SESSION
    std::optional<std::string> xdg_session_type;  // XDG_SESSION_TYPE
    std::optional<std::string> wayland_display;   // WAYLAND_DISPLAY
    std::optional<std::string> display;           // DISPLAY
    std::optional<std::string> current_desktop;   // XDG_CURRENT_DESKTOP
    std::optional<std::string> swaysock;          // SWAYSOCK
    std::optional<std::string> hyprland;          // HYPRLAND_INSTANCE_SIGNATURE

    static SessionEnvironment from_process();
};

SessionDetection detect_session(const SessionEnvironment& environment);

// The compositor whose own key bindings can run the control commands, if any.
enum class Compositor { sway, hyprland, gnome, kde, other };
Compositor detect_compositor(const SessionEnvironment& environment);

enum class HotkeyBackend {
    x11_keyboard,              // XInput2 raw key events
    global_shortcuts_portal,   // the desktop's GlobalShortcuts portal
    compositor_bindings,       // the compositor's bindings run `quillory --press/--release`
    control_commands_only,     // nothing watches keys; a desktop shortcut must run the commands
};

enum class KeystrokeBackend {
    none,                   // the text waits on the clipboard for the user to paste
    xtest,                  // XTest: every window on X11, the XWayland windows in a Wayland session
    virtual_keyboard,       // the virtual-keyboard protocol (wlroots compositors)
    remote_desktop_portal,  // the desktop's RemoteDesktop portal, keyboard only (GNOME, KDE)
};

enum class ClipboardBackend {
    toolkit,       // Qt's clipboard on the X server, or through XWayland in a Wayland session
    data_control,  // the data-control protocol (wlroots, KDE): read and written without focus
    none,          // a Wayland session with neither: the compositor ignores an unfocused client
};

enum class FocusedAppBackend {
    none,
    x11_active_window,  // _NET_ACTIVE_WINDOW: every window on X11, XWayland windows otherwise
    sway_ipc,           // Sway's get_tree (native and XWayland windows)
    hyprland_ipc,       // Hyprland's activewindow
    foreign_toplevel,   // the activated window of wlr foreign-toplevel management (native and XWayland)
};

// What the session offers, as probed at start (no probe opens a dialog).
struct SessionProbes {
    bool x_server_reachable = false;
    bool global_shortcuts_portal = false;
    bool virtual_keyboard = false;  // zwp_virtual_keyboard_manager_v1
    bool remote_desktop_portal = false;
    bool data_control = false;  // zwlr_data_control_manager_v1
    bool foreign_toplevel = false;  // zwlr_foreign_toplevel_manager_v1
};

// The focused app's source in this session: the compositor's own IPC (Sway, Hyprland), else
// the compositor's list of windows (`foreign_toplevel`: it offers zwlr_foreign_toplevel_manager_v1),
// else the X server's active window, which still names the XWayland windows.
FocusedAppBackend choose_focused_app(const SessionEnvironment& environment, bool x_server_reachable,
                                     bool foreign_toplevel);

// The backend of each capability, and what to tell the user when the hotkey has no path.
struct BackendChoice {
    SessionDetection session;
    Compositor compositor = Compositor::other;
    HotkeyBackend hotkey = HotkeyBackend::x11_keyboard;
    std::string hotkey_name;
    KeystrokeBackend keystroke_backend = KeystrokeBackend::none;
    ClipboardBackend clipboard_backend = ClipboardBackend::toolkit;
    FocusedAppBackend focused_app_backend = FocusedAppBackend::none;
    std::string keystrokes;
    std::string clipboard;
    std::string focused_app;
    // Set when no hotkey path works: what is missing and the one thing to do here.
    std::optional<std::string> hotkey_missing;

    // One line naming the backend of every capability.
    std::string log_line() const;
};

BackendChoice choose_backends(const SessionEnvironment& environment, const SessionProbes& probes);

// The session's probes: the X server, and the portals on the session bus.
SessionProbes probe_session(SessionKind kind, bool x_server_reachable);

// Whether Qt should use its Wayland platform: a Wayland session with no X server to reach.
bool use_wayland_toolkit(const SessionDetection& session, bool x_server_reachable);

// How the floating indicators (the recording pill, the hint island) stay above the other
// windows without taking the focus.
enum class FloatingBackend {
    toolkit_windows,  // the toolkit's X11 windows, on the X server or through XWayland
    layer_shell,      // the compositor's layer shell, through our own Wayland connection
    hidden,           // neither: the indicators are not shown
};

struct FloatingProbes {
    bool layer_shell = false;          // the compositor offers zwlr_layer_shell_v1
    bool toolkit_on_x_server = false;  // the toolkit's windows are X11 windows
};

struct FloatingChoice {
    FloatingBackend backend = FloatingBackend::toolkit_windows;
    std::string log_line;  // names the choice, and for `hidden` why
};

FloatingChoice choose_floating_backend(SessionKind session, const FloatingProbes& probes);

}  // namespace quillory
