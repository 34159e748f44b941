#include "core/platform/platform_wiring.h"

#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "core/util/log_line.h"

#include "platform_linux/backend_selection.h"
#include "platform_linux/common/linux_system_services.h"
#include "platform_linux/common/pulse_audio_backend.h"
#include "platform_linux/common/secret_service_store.h"
#include "platform_linux/focused_app.h"
#include "platform_linux/wayland/data_control_clipboard.h"
#include "platform_linux/wayland/unreachable_clipboard.h"
#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "platform_linux/wayland/wayland_keystrokes.h"
#include "platform_linux/x11/x11_reachable.h"
#include "platform_linux/x11/xtest_keyboard.h"
#include "platform_linux/x11/x11_display.h"  // last: Xlib's macros

namespace quillory {

std::shared_ptr<SystemServices> make_platform_system_services(
    std::function<void(const std::string&)> gui_crash_dialog) {
    // The dialog needs the toolkit, which aborts on a display it cannot reach.
    auto guarded = [dialog = std::move(gui_crash_dialog)](const std::string& text) {
        if (dialog && !platform_display_problem()) dialog(text);
    };
    return std::make_shared<LinuxSystemServices>(std::move(guarded));
}

// A DISPLAY that names a server which is gone (a closed session, a stale ssh forward) is
// found by connecting, not by looking at the variable.
std::optional<std::string> platform_display_problem() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_wayland = wayland && *wayland;
    if (x11 && *x11) {
        if (open_x11_display() || has_wayland) return std::nullopt;
        return "Cannot connect to the display '" + std::string(x11) + "' (is the X server still running?)";
    }
    if (has_wayland) return std::nullopt;
    return "No display to show the tray icon on (DISPLAY is not set)";
}

std::shared_ptr<CredentialStore> make_platform_credential_store(const std::string& service) {
    return std::make_shared<SecretServiceStore>(service);
}

std::shared_ptr<AudioBackend> make_platform_audio_backend() { return std::make_shared<PulseAudioBackend>(); }

// The session's keystroke backend, as the start-up line names it: an X11 session gets XTest,
// which throws without an X server; a Wayland session the compositor's virtual keyboard, else
// the desktop's RemoteDesktop portal (GNOME, KDE), else XTest for the XWayland windows, else
// a keyboard that sends nothing and leaves the text on the clipboard. The X server is asked
// for only without a virtual keyboard: connecting may start XWayland.
std::shared_ptr<Keyboard> make_platform_keyboard(const std::filesystem::path& state_dir) {
    const SessionEnvironment environment = SessionEnvironment::from_process();
    const SessionDetection session = detect_session(environment);
    if (session.kind == SessionKind::x11) return std::make_shared<XTestKeyboard>();
    SessionProbes probes = probe_session(session.kind, false);
    if (!probes.virtual_keyboard) probes.x_server_reachable = x11_server_reachable();
    const BackendChoice choice = choose_backends(environment, probes);
    switch (choice.keystroke_backend) {
        case KeystrokeBackend::virtual_keyboard: return std::make_shared<VirtualKeyboard>([] { return focused_app_id(); });
        case KeystrokeBackend::remote_desktop_portal:
            return make_remote_desktop_keyboard(choice.compositor, state_dir, [] { return focused_app_id(); });
        case KeystrokeBackend::xtest: return std::make_shared<XTestKeyboard>();
        case KeystrokeBackend::none: break;
    }
    return std::make_shared<NoKeystrokesKeyboard>();
}

// In a Wayland session whose compositor offers data control, our own client reads and
// writes the clipboard without the focus, which Qt's Wayland clipboard cannot; with neither
// data control nor an X server, nothing can. Otherwise Qt's clipboard: on X11 it already
// counts changes and carries the password-manager hint, and the content lives in this
// process until another client asks for it.
PlatformPasteboard platform_pasteboard() {
    PlatformPasteboard pasteboard;
    const SessionEnvironment environment = SessionEnvironment::from_process();
    if (detect_session(environment).kind == SessionKind::wayland) {
        SessionProbes probes;
        probes.data_control = wayland_global_interfaces().contains(DataControlDevice::MANAGER_INTERFACE);
        if (!probes.data_control) probes.x_server_reachable = x11_server_reachable();
        switch (choose_backends(environment, probes).clipboard_backend) {
            case ClipboardBackend::data_control:
                try {
                    pasteboard.clipboard = std::make_shared<DataControlClipboard>(std::make_shared<DataControlDevice>());
                    return pasteboard;
                } catch (const std::exception& e) {
                    log_line(std::string("[Platform] The clipboard through data control is unavailable (") + e.what() +
                             "); using Qt's clipboard");
                }
                break;
            case ClipboardBackend::none: pasteboard.clipboard = std::make_shared<UnreachableClipboard>(); return pasteboard;
            case ClipboardBackend::toolkit: break;
        }
    }
    pasteboard.served_by_this_process = true;
    return pasteboard;
}

// Every arena, the threads' ones included (the model loads on its own thread).
void platform_release_free_memory() { ::malloc_trim(0); }

std::unique_ptr<LaunchAtLogin> make_platform_launch_at_login(const Config& config) { return make_launch_at_login(config); }

}  // namespace quillory
