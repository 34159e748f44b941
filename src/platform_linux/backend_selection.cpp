/*
 * Picks how the app gets its hotkey, sends keystrokes, reaches the clipboard and learns the
 * focused app in a Linux session, and words those picks for the log. The environment is read once
 * into a SessionEnvironment; the decisions then depend only on that and on probe results the
 * caller supplies, so equal inputs give equal choices. choose_backends settles session kind and
 * compositor first, because the later branches rest on them. The toolkit and floating-window
 * choices are separate and take the session result as an argument.
 */
#include "platform_linux/backend_selection.h"

#include <cstdlib>

namespace quillory {
namespace {

std::optional<std::string> variable(const char* name) {
    // An empty variable counts as unset, so WAYLAND_DISPLAY="" does not turn the session into a
    // Wayland one.
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string lower(std::string text) {
    // Folds ASCII letters only, whatever the locale; other bytes pass through unchanged.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Only the text is folded, so the part must be passed in lower case. An unset value contains
// nothing.
bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && lower(*text).find(part) != std::string::npos;
}

// The compositor matters only for key bindings, where anything but Hyprland is called Sway;
// choose_backends picks bindings for those two alone.
std::string hotkey_backend_name(HotkeyBackend backend, Compositor compositor) {
    switch (backend) {
        case HotkeyBackend::x11_keyboard: return "X11 keyboard events";
        case HotkeyBackend::global_shortcuts_portal: return "GlobalShortcuts portal";
        case HotkeyBackend::compositor_bindings:
            return std::string(compositor == Compositor::hyprland ? "Hyprland" : "Sway") +
                   " key bindings running quillory --press/--release";
        case HotkeyBackend::control_commands_only: return "none (control commands only)";
    }
    return "none";
}

// The one thing to do on this desktop when nothing watches the hotkey.
std::string missing_hotkey_advice(Compositor compositor) {
    // GNOME and KDE users are told to bind a single toggle command, others a press and release
    // pair. Sway and Hyprland do not get here from choose_backends, since they have bindings of
    // their own.
    const std::string missing = "Quillory cannot see the hotkey in this Wayland session: the desktop offers no global-shortcuts portal. ";
    switch (compositor) {
        case Compositor::gnome:
            return missing +
                   "Add a custom shortcut in Settings > Keyboard > Keyboard Shortcuts that runs: quillory --toggle dictate";
        case Compositor::kde:
            return missing + "Add a custom shortcut in System Settings > Shortcuts that runs: quillory --toggle dictate";
        default:
            return missing +
                   "Bind a key in your desktop's shortcut settings to run quillory --press dictate on press and quillory --release dictate on release";
    }
}

std::string focused_app_name(FocusedAppBackend backend, bool wayland) {
    switch (backend) {
        case FocusedAppBackend::none: return "none";
        case FocusedAppBackend::x11_active_window:
            return wayland ? "X11 active window through XWayland" : "X11 active window";
        case FocusedAppBackend::sway_ipc: return "Sway IPC";
        case FocusedAppBackend::hyprland_ipc: return "Hyprland IPC";
        case FocusedAppBackend::foreign_toplevel: return "wlr foreign-toplevel";
    }
    return "none";
}

}  // namespace

// Under Wayland the compositor's IPC comes before the generic protocol, and X11 comes last because
// it sees only XWayland windows. The IPC cases need the variable itself:
// XDG_CURRENT_DESKTOP=Hyprland without the instance signature is detected as Hyprland, yet falls
// through here.
FocusedAppBackend choose_focused_app(const SessionEnvironment& environment, bool x_server_reachable,
                                     bool foreign_toplevel) {
    if (detect_session(environment).kind == SessionKind::x11) return FocusedAppBackend::x11_active_window;
    if (environment.hyprland) return FocusedAppBackend::hyprland_ipc;
    if (environment.swaysock) return FocusedAppBackend::sway_ipc;
    if (foreign_toplevel) return FocusedAppBackend::foreign_toplevel;
    return x_server_reachable ? FocusedAppBackend::x11_active_window : FocusedAppBackend::none;
}

SessionEnvironment SessionEnvironment::from_process() {
    // The values are positional and must follow the field order of SessionEnvironment; a swapped
    // pair would still compile.
    return SessionEnvironment{variable("QUILLORY_SESSION"), variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY"),
                              variable("DISPLAY"),          variable("XDG_CURRENT_DESKTOP"), variable("SWAYSOCK"),
                              variable("HYPRLAND_INSTANCE_SIGNATURE")};
}

SessionDetection detect_session(const SessionEnvironment& environment) {
    SessionDetection detection;
    if (environment.quillory_session) {
        const std::string wanted = lower(*environment.quillory_session);
        if (wanted == "x11") return {SessionKind::x11, "QUILLORY_SESSION=x11", std::nullopt};
        if (wanted == "wayland") return {SessionKind::wayland, "QUILLORY_SESSION=wayland", std::nullopt};
        // The warning travels in the result while detection goes on, which is why the steps below
        // fill this object instead of returning a new one.
        detection.warning = "QUILLORY_SESSION='" + *environment.quillory_session +
                            "' is neither x11 nor wayland; ignoring it and detecting the session";
    }
    if (environment.xdg_session_type) {
        const std::string type = lower(*environment.xdg_session_type);
        // Other values, such as "tty", decide nothing and leave the choice to the display
        // variables.
        if (type == "wayland" || type == "x11") {
            detection.kind = type == "wayland" ? SessionKind::wayland : SessionKind::x11;
            detection.reason = "XDG_SESSION_TYPE=" + type;
            return detection;
        }
    }
    if (environment.wayland_display) {
        detection.kind = SessionKind::wayland;
        detection.reason = "WAYLAND_DISPLAY is set";
    } else {
        // X11 is the fallback even when DISPLAY is unset too; the reason then records that.
        detection.kind = SessionKind::x11;
        detection.reason = environment.display ? "DISPLAY is set" : "no WAYLAND_DISPLAY";
    }
    return detection;
}

// The first match wins, by socket variable or desktop name. XDG_CURRENT_DESKTOP may hold a list:
// "ubuntu:GNOME" is folded to "ubuntu:gnome" and matches "gnome".
Compositor detect_compositor(const SessionEnvironment& environment) {
    if (environment.hyprland || contains(environment.current_desktop, "hyprland")) return Compositor::hyprland;
    if (environment.swaysock || contains(environment.current_desktop, "sway")) return Compositor::sway;
    if (contains(environment.current_desktop, "gnome")) return Compositor::gnome;
    if (contains(environment.current_desktop, "kde")) return Compositor::kde;
    return Compositor::other;
}

BackendChoice choose_backends(const SessionEnvironment& environment, const SessionProbes& probes) {
    BackendChoice choice;
    choice.session = detect_session(environment);
    choice.compositor = detect_compositor(environment);
    if (choice.session.kind == SessionKind::x11) {
        choice.hotkey = HotkeyBackend::x11_keyboard;
        choice.keystroke_backend = KeystrokeBackend::xtest;
        choice.keystrokes = "XTest";
        choice.clipboard = "Qt (X11)";
    } else {
        // A portal wins even on Sway and Hyprland; their bindings are used only without one.
        if (probes.global_shortcuts_portal) {
            choice.hotkey = HotkeyBackend::global_shortcuts_portal;
        } else if (choice.compositor == Compositor::sway || choice.compositor == Compositor::hyprland) {
            choice.hotkey = HotkeyBackend::compositor_bindings;
        } else {
            choice.hotkey = HotkeyBackend::control_commands_only;
            // Set on this path alone, so a value here means that nothing watches the hotkey.
            choice.hotkey_missing = missing_hotkey_advice(choice.compositor);
        }
        // The compositor's own way first, then the desktop's portal, then the X11 pieces,
        // which still serve the XWayland windows when an X server runs.
        const bool desktop_portals = choice.compositor == Compositor::gnome || choice.compositor == Compositor::kde;
        if (probes.virtual_keyboard) {
            choice.keystroke_backend = KeystrokeBackend::virtual_keyboard;
            choice.keystrokes = "virtual keyboard (zwp_virtual_keyboard_v1)";
        } else if (desktop_portals && probes.remote_desktop_portal) {
            choice.keystroke_backend = KeystrokeBackend::remote_desktop_portal;
            choice.keystrokes = "RemoteDesktop portal (keyboard only)";
        } else if (probes.x_server_reachable) {
            choice.keystroke_backend = KeystrokeBackend::xtest;
            choice.keystrokes = "XTest through XWayland (XWayland windows only)";
        } else {
            // keystroke_backend keeps its default here, so that default has to mean no keystrokes.
            choice.keystrokes = "none";
        }
        if (probes.data_control) {
            choice.clipboard_backend = ClipboardBackend::data_control;
            choice.clipboard = "data control (zwlr_data_control_manager_v1)";
        } else if (probes.x_server_reachable) {
            // As in the X11 branch, clipboard_backend keeps its default, which therefore has to
            // stand for the Qt clipboard.
            choice.clipboard = "Qt (XWayland)";
        } else {
            choice.clipboard_backend = ClipboardBackend::none;
            choice.clipboard = "none (no data control and no X server)";
        }
    }
    choice.focused_app_backend = choose_focused_app(environment, probes.x_server_reachable, probes.foreign_toplevel);
    choice.focused_app = focused_app_name(choice.focused_app_backend, choice.session.kind == SessionKind::wayland);
    // Reached on GNOME only without an X server; with one, the XWayland wording stays.
    if (choice.focused_app_backend == FocusedAppBackend::none && choice.compositor == Compositor::gnome) {
        choice.focused_app = "none (GNOME names no window: the \"general\" context)";
    }
    choice.hotkey_name = hotkey_backend_name(choice.hotkey, choice.compositor);
    return choice;
}

// Leaves out the session warning and the missing-hotkey advice, which the caller has to report
// itself. An X11 session starts "[Platform] X11 session (XDG_SESSION_TYPE=x11); hotkey: X11
// keyboard events".
std::string BackendChoice::log_line() const {
    return std::string("[Platform] ") + (session.kind == SessionKind::wayland ? "Wayland" : "X11") + " session (" +
           session.reason + "); hotkey: " + hotkey_name + "; keystrokes: " + keystrokes + "; clipboard: " + clipboard +
           "; focused app: " + focused_app;
}

bool use_wayland_toolkit(const SessionDetection& session, bool x_server_reachable) {
    // Even in a Wayland session the toolkit uses X11 while an X server answers; native Wayland is
    // the last resort.
    return session.kind == SessionKind::wayland && !x_server_reachable;
}

// A Wayland toolkit window would be placed by the compositor, tiled, and given the focus:
// rather nothing than that.
FloatingChoice choose_floating_backend(SessionKind session, const FloatingProbes& probes) {
    const std::string prefix = "[Platform] Floating windows: ";
    // An X11 session ignores the probes. Under Wayland, layer shell is preferred even when the
    // toolkit runs on an X server.
    if (session == SessionKind::x11) return {FloatingBackend::toolkit_windows, prefix + "X11 windows"};
    if (probes.layer_shell) return {FloatingBackend::layer_shell, prefix + "Wayland layer shell"};
    if (probes.toolkit_on_x_server) return {FloatingBackend::toolkit_windows, prefix + "X11 windows through XWayland"};
    return {FloatingBackend::hidden,
            prefix + "none: the compositor offers no layer shell and no X server is reachable, so the recording "
                     "pill and the hint island are not shown"};
}

}  // namespace quillory
