#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/input/hotkey_mode.h"
#include "core/input/mode_event_channel.h"
#include "platform_linux/wayland/portal_requests.h"

namespace quillory {

// A shortcut as the desktop bound it: the mode, and the trigger in the desktop's words.
struct BoundShortcut {
    HotkeyMode mode = HotkeyMode::dictate;
    std::string trigger;
};

// The preferred trigger of each mode for a hotkey name, in the portal's notation
// ("Menu", "SHIFT+Menu", "ALT+F5").
std::string preferred_trigger(const std::string& hotkey, HotkeyMode mode);

// The hotkey through the desktop's GlobalShortcuts portal (org.freedesktop.portal.Desktop),
// on the main thread. `bind` registers the app id with the host Registry where the portal
// offers one, opens one session and asks to bind three shortcuts (dictate, command,
// friendly); the desktop may ask the user. Activated is a press and Deactivated a release
// of that mode. Nothing here opens a dialog of its own.
class GlobalShortcutsPortal final : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const ModeEvent&)> deliver;
        // The triggers the desktop bound, at binding and whenever they change.
        std::function<void(const std::vector<BoundShortcut>&)> on_bound;
        // The user declined the desktop's dialog.
        std::function<void()> on_declined;
        // The portal failed in some other way (the reason).
        std::function<void(const std::string&)> on_failed;
    };

    GlobalShortcutsPortal(QDBusConnection bus, std::string app_id, Hooks hooks);
    ~GlobalShortcutsPortal() override;

    // Whether the session bus has a portal with GlobalShortcuts; asks no one anything.
    static bool available(QDBusConnection bus);

    // Opens the session (once) and asks to bind the shortcuts for `hotkey`.
    void bind(const std::string& hotkey);

private slots:
    void _on_shortcut_signal(const QDBusMessage& message);

private:
    void _register_app_id();
    void _create_session();
    void _on_session(unsigned response, const QVariantMap& results);
    void _bind_shortcuts();
    void _on_bound(unsigned response, const QVariantMap& results);
    void _failed(const std::string& reason);
    void _report_bound(const QVariant& shortcuts);

    QDBusConnection _bus;
    const std::string _app_id;
    Hooks _hooks;
    PortalRequests _requests;
    bool _waiting = false;  // for the desktop's answer to a request
    std::string _hotkey;
    QString _session_handle;
};

}  // namespace quillory
