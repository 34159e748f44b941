#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/input/desktop_bindings.h"
#include "core/input/mode_event_channel.h"
#include "core/platform/key_source.h"

namespace quillory {

// The ways the hotkey reaches the listeners on this platform and session: the keyboard
// where the program can watch it, and mode events from the desktop's shortcuts or from
// control commands (`quillory --press MODE`) where it cannot, or beside it.
class HotkeyPaths {
public:
    // What the user should know about the hotkey's paths, for the menu and alerts.
    struct Status {
        // Set when no path delivers key presses: what is missing and the one thing to do.
        std::optional<std::string> missing;
        // The triggers the desktop bound, in its own words ("Menu"), when it bound any.
        std::optional<std::string> bound_trigger;
        // The compositor's own key bindings can run the control commands, in this notation.
        std::optional<BindingsSyntax> bindings;
        // The desktop's shortcuts were declined or failed: they can be asked for again.
        bool can_bind_again = false;
        // The opt-in reader of the keyboard devices serves this session.
        bool device_reader_offered = false;
        // Whether text we put on the clipboard reaches other applications. A toolkit's own
        // clipboard in a Wayland session does not while none of our windows has the focus, yet
        // reads its own write back as if it did.
        bool clipboard_reaches_other_apps = true;
    };

    virtual ~HotkeyPaths() = default;

    // Serves the control commands and opens the desktop's shortcuts, for `hotkey`. Main
    // thread, after the toolkit has started; logs the backend of every capability.
    virtual void start(const std::string& hotkey) = 0;
    // Stops serving and forgets the status watcher; before the toolkit ends. Main thread.
    virtual void stop() = 0;
    // The key sources for the listener of `hotkey` (the hotkey menu builds a new listener).
    virtual KeySourceFactory key_source_for(const std::string& hotkey) = 0;
    virtual Status status() const = 0;
    // Asks the desktop to bind the shortcuts again (after its dialog was declined). Main thread.
    virtual void bind_again() = 0;
    // Whether the listeners built from now on also read the keyboard devices directly
    // (read-only, never grabbed). Off unless the user chose it. Main thread.
    virtual void use_device_reader(bool on) = 0;
    // Called on the main thread whenever the status changes.
    virtual void on_status_changed(std::function<void()> changed) = 0;
};

// Settles the session before the toolkit starts (on Linux: X11 or Wayland, and with it
// the toolkit's windowing system). Main thread.
std::unique_ptr<HotkeyPaths> make_platform_hotkey_paths();

// Hands a control command to the running instance; the exit status (0 delivered, 3 no
// running instance), with a one-line `message` when it is not 0.
int platform_send_control_command(const ModeEvent& event, std::string& message);

}  // namespace quillory
