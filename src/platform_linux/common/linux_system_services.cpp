/*
 * Answers the application's questions to the desktop: whether the X server can be used, which
 * window has focus, and how to open links, settings and sounds. The accessibility check opens its
 * own short-lived X connection on each call and turns the outcome into a text, where an empty text
 * means nothing is wrong. The other actions hand the work to helper programs, mostly started
 * detached, so that only `play_file_and_wait` waits for one.
 */
#include "platform_linux/common/linux_system_services.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include <cstdlib>

#include "core/util/child_process.h"
#include "platform_linux/backend_selection.h"
#include "platform_linux/common/notification_settings.h"
#include "platform_linux/focused_app.h"

namespace quillory {
namespace {

constexpr std::string_view SOUND_THEME_DIR = "/usr/share/sounds/freedesktop/stereo/";

// The closest freedesktop sounds to the macOS system sounds the app names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> SYSTEM_SOUNDS{{
    {"Tink", "audio-volume-change.oga"},
    {"Pop", "message.oga"},
    {"Submarine", "message-new-instant.oga"},
    {"Purr", "device-added.oga"},
    {"Basso", "dialog-error.oga"},
}};

// `unique_ptr` runs this only for a non-null display, so a failed open needs no cleanup and each
// early return in the check closes the connection.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

LinuxSystemServices::LinuxSystemServices(std::function<void(const std::string&)> crash_dialog)
    : _crash_dialog(std::move(crash_dialog)) {}

bool LinuxSystemServices::is_accessibility_trusted() { return accessibility_problem().empty(); }

std::string LinuxSystemServices::accessibility_problem() {
    // A Wayland session hands the hotkey over by the desktop's shortcuts or the control
    // commands: there is no keyboard access to wait for.
    if (detect_session(SessionEnvironment::from_process()).kind == SessionKind::wayland) return "";
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return "no connection to the X server";
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    // `major` goes in as the version the client speaks and comes back as the one the server agrees
    // to, hence the check after the call. The `&&` order matters: the version is asked for only
    // once the extension is known to exist.
    const bool has_xinput2 = XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error) &&
                             XIQueryVersion(display.get(), &major, &minor) == Success && major >= 2;
    int test_major = 0;
    int test_minor = 0;
    // `event` and `error` are required outputs that are not read here, so reusing them from the
    // query above loses nothing.
    const bool has_xtest = XTestQueryExtension(display.get(), &event, &error, &test_major, &test_minor) != 0;
    if (!has_xinput2 && !has_xtest) return "the X server offers neither XInput2 nor XTest";
    if (!has_xinput2) return "the X server does not offer XInput2";
    if (!has_xtest) return "the X server does not offer XTest";
    return "";
}

void LinuxSystemServices::prompt_accessibility() {
    // Nothing to ask for on X11: access follows from reaching the X server.
}

std::string LinuxSystemServices::frontmost_application_id() { return focused_app_id(); }

void LinuxSystemServices::open_url(const std::string& url_or_path) { spawn_detached({"xdg-open", url_or_path}); }

bool LinuxSystemServices::open_notification_settings() {
    const char* current_desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // `getenv` gives null for an unset variable, and a `std::string` must not be built from null,
    // so unset is treated like an empty list.
    for (const auto& command : notification_settings_commands(current_desktop ? current_desktop : "")) {
        if (spawn_detached(command)) return true;
    }
    return false;
}

void LinuxSystemServices::play_sound_file(const std::filesystem::path& file) { spawn_detached({"paplay", file.string()}); }

std::string LinuxSystemServices::system_sound_file(const std::string& name) {
    for (const auto& [sound, file] : SYSTEM_SOUNDS) {
        // Names match exactly, including case: "Pop" gives
        // "/usr/share/sounds/freedesktop/stereo/message.oga", while "pop" falls through to the
        // empty result. Whether the file exists is not checked.
        if (sound == name) return std::string(SOUND_THEME_DIR) + std::string(file);
    }
    return {};
}

void LinuxSystemServices::play_system_sound(const std::string& name) {
    const auto file = system_sound_file(name);
    // An unknown name is silently skipped, so `paplay` is not started with an empty path.
    if (!file.empty()) play_sound_file(file);
}

bool LinuxSystemServices::play_file_and_wait(const std::filesystem::path& file) {
    return run_and_wait({"paplay", file.string()});
}

void LinuxSystemServices::show_crash_dialog(const std::string& text) {
    // Calling an empty `std::function` would throw, and the dialog is optional.
    if (_crash_dialog) _crash_dialog(text);
}

}  // namespace quillory
