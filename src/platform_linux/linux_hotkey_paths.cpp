// Picks the hotkey's paths for the session at start, and serves them.
#include "core/platform/platform_hotkey_paths.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#include "core/app/config.h"
#include "core/input/mode_key_source.h"
#include "core/platform/platform_key_source.h"
#include "platform_linux/backend_selection.h"
#include "platform_linux/common/control_command_service.h"
#include "platform_linux/common/evdev_key_source.h"
#include "platform_linux/wayland/global_shortcuts_portal.h"
#include "platform_linux/x11/x11_reachable.h"

namespace quillory {
namespace {

// Where the kernel's input devices are.
const char* const INPUT_DEVICES = "/dev/input";

// Shown as the missing piece when the user turned the device reader on in a Wayland session and
// the devices cannot be read.
const char* const DEVICES_UNREADABLE =
    "Quillory cannot read the keyboard devices in /dev/input. Add your user to the input group "
    "(sudo usermod -aG input $USER), then log out and back in; or turn off Settings > Hotkey Setup > "
    "Read the Keyboard Device Directly.";

// Builds the log text from one report of the portal. Triggers "F9" and "" give the first mode's
// name with F9, a comma, then the second mode's name with "not bound".
std::string bound_text(const std::vector<BoundShortcut>& bound) {
    std::string text;
    for (const BoundShortcut& shortcut : bound) {
        if (!text.empty()) text += ", ";
        text += std::string(hotkey_mode_name(shortcut.mode)) + ": " +
                (shortcut.trigger.empty() ? std::string("not bound") : shortcut.trigger);
    }
    return text;
}

// Joins the ways a hotkey press can arrive. Control commands and the desktop portal both post into
// one shared channel, and key_source_for combines that channel with physical keys where the
// session allows reading them. The backends are chosen once, in start; afterwards the portal's
// answers and the device reader setting only change the status, which listeners fetch again when
// notified.
class LinuxHotkeyPaths final : public HotkeyPaths {
public:
    LinuxHotkeyPaths() : _environment(SessionEnvironment::from_process()), _session(detect_session(_environment)) {
        if (_session.warning) std::cerr << "[Platform] " << *_session.warning << std::endl;
        // Only a Wayland session asks whether XWayland runs; an X11 session has its server.
        _x_reachable = _session.kind == SessionKind::x11 || x11_server_reachable();
        // Qt picks X11 whenever DISPLAY is set; a Wayland session without an X server needs
        // its Wayland platform. A platform the user chose stays.
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        // Qt reads this variable when the application object is built, so the constructor has to
        // run before that. The last argument overwrites, because a variable that is set but empty
        // counts as no choice and would otherwise stay empty.
        if (use_wayland_toolkit(_session, _x_reachable) && !(chosen && *chosen)) ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    }

    // Chooses the backends, opens the control service, fills in the status and only then opens the
    // portal, whose hooks write to that same status. Listeners are notified once at the end, when
    // all of it is in place.
    void start(const std::string& hotkey) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        _choice = choose_backends(_environment, probe_session(_session.kind, _x_reachable));
        // On standard error, beside the start-up lines rather than among them; the log file
        // of an installed copy holds both.
        std::cerr << _choice.log_line() << std::endl;

        // The handler holds the channel itself and not this object, so posting a command does not
        // depend on the object's other state.
        _control = std::make_unique<ControlCommandService>([channel = _channel](const ModeEvent& event) { channel->post(event); });
        std::string error;
        if (!_control->serve(bus, error)) {
            std::cout << "[Hotkey] Control commands unavailable: " << error << std::endl;
            // Failing to serve is not fatal: the other paths still start, and only the commands
            // are lost.
            _control.reset();
        }
        _hotkey = hotkey;
        if (_choice.compositor == Compositor::sway) _status.bindings = BindingsSyntax::sway;
        if (_choice.compositor == Compositor::hyprland) _status.bindings = BindingsSyntax::hyprland;
        // The reader is offered only where a Wayland session has nothing better than control
        // commands; with a portal it would be a second path for the same key.
        _status.device_reader_offered =
            _session.kind == SessionKind::wayland && _choice.hotkey == HotkeyBackend::control_commands_only;
        _status.clipboard_reaches_other_apps =
            _session.kind == SessionKind::x11 || _choice.clipboard_backend == ClipboardBackend::data_control;
        // Set before the status is worked out: from here on _choice holds the real selection, so
        // use_device_reader may recompute too.
        _started = true;
        _update_missing();
        if (_choice.hotkey == HotkeyBackend::global_shortcuts_portal) _open_portal(bus, hotkey);
        _changed();
    }

    // Does nothing unless start opened a portal. The offer is withdrawn and announced before the
    // bind, so whatever a hook reports in answer is the later word; a decline or failure brings
    // the offer back.
    void bind_again() override {
        if (!_portal) return;
        _status.can_bind_again = false;
        _changed();
        _portal->bind(_hotkey);
    }

    // Before start this only stores the wish, which start's own call to _update_missing takes into
    // account. Afterwards it refreshes the status, but a key source already made stays as it is;
    // the setting takes effect with the next key_source_for.
    void use_device_reader(bool on) override {
        _device_reader = on;
        if (!_started) return;
        _update_missing();
        _changed();
    }

    // The listener goes first, so nothing that happens while the portal and the service are torn
    // down can call back into it.
    void stop() override {
        _on_changed = nullptr;
        _portal.reset();
        _control.reset();
    }

    // Rebinds the portal to the new hotkey, then picks the source. X11 is tested before the device
    // reader, so that setting has no effect in an X11 session. Without X11 or the reader, the
    // source is fed by the channel alone.
    KeySourceFactory key_source_for(const std::string& hotkey) override {
        // A press held longer than a recording can last has lost its release: the next one counts.
        const auto max_hold = std::chrono::seconds(config().MAX_RECORDING_SECONDS);
        // Kept so that a later bind_again asks for the newest hotkey and not the one given to
        // start.
        _hotkey = hotkey;
        if (_portal) _portal->bind(hotkey);
        if (_session.kind == SessionKind::x11) {
            return with_mode_events(platform_key_source_factory(), _channel, hotkey, system_clock(), max_hold);
        }
        if (_device_reader) {
            return with_mode_events(evdev_key_source_factory(INPUT_DEVICES), _channel, hotkey, system_clock(), max_hold);
        }
        return mode_key_source_factory(_channel, hotkey, system_clock(), max_hold);
    }

    Status status() const override { return _status; }
    void on_status_changed(std::function<void()> changed) override { _on_changed = std::move(changed); }

private:
    void _open_portal(QDBusConnection bus, const std::string& hotkey) {
        GlobalShortcutsPortal::Hooks hooks;
        hooks.deliver = [channel = _channel](const ModeEvent& event) { channel->post(event); };
        hooks.on_bound = [this](const std::vector<BoundShortcut>& bound) {
            std::cout << "[Hotkey] The desktop's shortcuts: " << bound_text(bound) << std::endl;
            // A change may name only the shortcuts that changed; the others stay as bound.
            for (const BoundShortcut& shortcut : bound) _bound[shortcut.mode] = shortcut.trigger;
            // A successful bind withdraws the text of an earlier decline or failure.
            _portal_problem.reset();
            _status.can_bind_again = false;
            const auto dictate = _bound.find(HotkeyMode::dictate);
            // Only the dictate trigger is reported. It is cleared first, so a dictate shortcut
            // that has lost its key leaves the field unset instead of showing the old key or an
            // empty one.
            _status.bound_trigger.reset();
            if (dictate != _bound.end() && !dictate->second.empty()) _status.bound_trigger = dictate->second;
            _update_missing();
            _changed();
        };
        hooks.on_declined = [this] {
            std::cout << "[Hotkey] The desktop's shortcut dialog was declined" << std::endl;
            // Stored apart from the status, because a working device reader hides this text;
            // turning the reader off brings it back through _update_missing.
            _portal_problem =
                "The shortcuts were not set up: the desktop's dialog was declined. To be asked again, choose "
                "Settings > Hotkey Setup > Bind Shortcuts Again in Quillory's menu; or bind a key in your desktop's "
                "shortcut settings to run: quillory --toggle dictate";
            _status.can_bind_again = true;
            _update_missing();
            _changed();
        };
        hooks.on_failed = [this](const std::string& reason) {
            std::cout << "[Hotkey] The GlobalShortcuts portal failed: " << reason << std::endl;
            _portal_problem = "Quillory cannot see the hotkey: the desktop's shortcuts portal failed (" + reason +
                              "). Choose Settings > Hotkey Setup > Bind Shortcuts Again to try again, or bind a key in "
                              "your desktop's shortcut settings to run: quillory --toggle dictate";
            _status.can_bind_again = true;
            _update_missing();
            _changed();
        };
        _portal = std::make_unique<GlobalShortcutsPortal>(bus, QUILLORY_APP_ID, std::move(hooks));
        _portal->bind(hotkey);
    }

    // What is missing, most pressing first: an unreadable device the user asked for, a
    // portal that declined or failed, a session without any hotkey path. A working device
    // reader is a path of its own.
    void _update_missing() {
        // The devices are tried only when the reader is on in a Wayland session. Suppose the
        // portal was declined: with readable devices nothing is missing, with unreadable ones
        // their text wins over the portal's, and with the reader off the portal's text shows.
        const bool reader_works = _device_reader && _session.kind == SessionKind::wayland && keyboard_devices_readable(INPUT_DEVICES);
        if (_device_reader && _session.kind == SessionKind::wayland && !reader_works) {
            _status.missing = DEVICES_UNREADABLE;
        } else if (reader_works) {
            _status.missing.reset();
        } else if (_portal_problem) {
            _status.missing = _portal_problem;
        } else {
            _status.missing = _choice.hotkey_missing;
        }
    }

    void _changed() {
        if (_on_changed) _on_changed();
    }

    // Has to stay declared before _session, which is initialized from it; members are initialized
    // in order of declaration.
    const SessionEnvironment _environment;
    const SessionDetection _session;
    bool _x_reachable = false;
    BackendChoice _choice;
    // Shared with the hooks and the key sources, which each hold a reference.
    const std::shared_ptr<ModeEventChannel> _channel = std::make_shared<ModeEventChannel>();
    std::unique_ptr<ControlCommandService> _control;
    std::unique_ptr<GlobalShortcutsPortal> _portal;
    Status _status;
    std::function<void()> _on_changed;
    // start replaces this before a portal exists, so bind_again never sends the default.
    std::string _hotkey = "globe";
    bool _started = false;
    bool _device_reader = false;
    // The last known trigger of each mode, gathered over successive reports; empty means unbound.
    std::map<HotkeyMode, std::string> _bound;
    std::optional<std::string> _portal_problem;
};

}  // namespace

std::unique_ptr<HotkeyPaths> make_platform_hotkey_paths() { return std::make_unique<LinuxHotkeyPaths>(); }

// Qt's D-Bus classes expect an application object, and the core one needs no display. Qt keeps
// referring to argc and argv, so they are locals that outlive it.
int platform_send_control_command(const ModeEvent& event, std::string& message) {
    int argc = 1;
    char name[] = "quillory";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    return send_control_command(event, message);
}

}  // namespace quillory
