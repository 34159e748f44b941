// Picks the hotkey's paths for the session at start, and serves them.
#include "core/platform/platform_hotkey_paths.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "core/audio/audio_constants.h"
#include "core/input/mode_key_source.h"
#include "core/platform/platform_key_source.h"
#include "platform_linux/backend_selection.h"
#include "platform_linux/common/control_command_service.h"
#include "platform_linux/wayland/global_shortcuts_portal.h"
#include "platform_linux/wayland/virtual_keyboard.h"
#include "platform_linux/wayland/wayland_client.h"
#include "platform_linux/x11/x11_reachable.h"

namespace quillory {
namespace {

constexpr auto MAX_HOLD = std::chrono::seconds(MAX_RECORDING_SECONDS);

std::string bound_text(const std::vector<BoundShortcut>& bound) {
    std::string text;
    for (const BoundShortcut& shortcut : bound) {
        if (!text.empty()) text += ", ";
        text += std::string(hotkey_mode_name(shortcut.mode)) + ": " +
                (shortcut.trigger.empty() ? std::string("not bound") : shortcut.trigger);
    }
    return text;
}

class LinuxHotkeyPaths final : public HotkeyPaths {
public:
    LinuxHotkeyPaths() : _environment(SessionEnvironment::from_process()), _session(detect_session(_environment)) {
        if (_session.warning) std::cerr << "[Platform] " << *_session.warning << std::endl;
        // Only a Wayland session asks whether XWayland runs; an X11 session has its server.
        _x_reachable = _session.kind == SessionKind::x11 || x11_server_reachable();
        // Qt picks X11 whenever DISPLAY is set; a Wayland session without an X server needs
        // its Wayland platform. A platform the user chose stays.
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        if (use_wayland_toolkit(_session, _x_reachable) && !(chosen && *chosen)) ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    }

    void start(const std::string& hotkey) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        SessionProbes probes;
        probes.x_server_reachable = _x_reachable;
        probes.global_shortcuts_portal = _session.kind == SessionKind::wayland && GlobalShortcutsPortal::available(bus);
        probes.virtual_keyboard =
            _session.kind == SessionKind::wayland && wayland_global_interfaces().contains(VIRTUAL_KEYBOARD_MANAGER);
        _choice = choose_backends(_environment, probes);
        // On standard error, beside the start-up lines rather than among them; the log file
        // of an installed copy holds both.
        std::cerr << _choice.log_line() << std::endl;

        _control = std::make_unique<ControlCommandService>([channel = _channel](const ModeEvent& event) { channel->post(event); });
        std::string error;
        if (!_control->serve(bus, error)) {
            std::cout << "[Hotkey] Control commands unavailable: " << error << std::endl;
            _control.reset();
        }
        _status.missing = _choice.hotkey_missing;
        if (_choice.hotkey == HotkeyBackend::global_shortcuts_portal) _open_portal(bus, hotkey);
        _changed();
    }

    void stop() override {
        _on_changed = nullptr;
        _portal.reset();
        _control.reset();
    }

    KeySourceFactory key_source_for(const std::string& hotkey) override {
        if (_portal) _portal->bind(hotkey);
        if (_session.kind == SessionKind::x11) {
            return with_mode_events(platform_key_source_factory(), _channel, hotkey, system_clock(), MAX_HOLD);
        }
        return mode_key_source_factory(_channel, hotkey, system_clock(), MAX_HOLD);
    }

    Status status() const override { return _status; }
    void on_status_changed(std::function<void()> changed) override { _on_changed = std::move(changed); }

private:
    void _open_portal(QDBusConnection bus, const std::string& hotkey) {
        GlobalShortcutsPortal::Hooks hooks;
        hooks.deliver = [channel = _channel](const ModeEvent& event) { channel->post(event); };
        hooks.on_bound = [this](const std::vector<BoundShortcut>& bound) {
            std::cout << "[Hotkey] The desktop's shortcuts: " << bound_text(bound) << std::endl;
            _status.missing.reset();
            _status.bound_trigger.reset();
            for (const BoundShortcut& shortcut : bound) {
                if (shortcut.mode == HotkeyMode::dictate && !shortcut.trigger.empty()) _status.bound_trigger = shortcut.trigger;
            }
            _changed();
        };
        hooks.on_declined = [this] {
            std::cout << "[Hotkey] The desktop's shortcut dialog was declined" << std::endl;
            _status.missing =
                "The shortcuts were not set up: the desktop's dialog was declined. Quit and start Quillory again to "
                "be asked again, or bind a key in your desktop's shortcut settings to run: quillory --toggle dictate";
            _changed();
        };
        hooks.on_failed = [this](const std::string& reason) {
            std::cout << "[Hotkey] The GlobalShortcuts portal failed: " << reason << std::endl;
            _status.missing = "Quillory cannot see the hotkey: the desktop's shortcuts portal failed (" + reason +
                              "). Bind a key in your desktop's shortcut settings to run: quillory --toggle dictate";
            _changed();
        };
        _portal = std::make_unique<GlobalShortcutsPortal>(bus, QUILLORY_APP_ID, std::move(hooks));
        _portal->bind(hotkey);
    }

    void _changed() {
        if (_on_changed) _on_changed();
    }

    const SessionEnvironment _environment;
    const SessionDetection _session;
    bool _x_reachable = false;
    BackendChoice _choice;
    const std::shared_ptr<ModeEventChannel> _channel = std::make_shared<ModeEventChannel>();
    std::unique_ptr<ControlCommandService> _control;
    std::unique_ptr<GlobalShortcutsPortal> _portal;
    Status _status;
    std::function<void()> _on_changed;
};

}  // namespace

std::unique_ptr<HotkeyPaths> make_platform_hotkey_paths() { return std::make_unique<LinuxHotkeyPaths>(); }

int platform_send_control_command(const ModeEvent& event, std::string& message) {
    int argc = 1;
    char name[] = "quillory";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    return send_control_command(event, message);
}

}  // namespace quillory
