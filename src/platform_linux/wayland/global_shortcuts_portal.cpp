/*
 * Asks the desktop over D-Bus for the dictation shortcuts and turns its signals into press and
 * release events. A first bind() starts a chain of requests: register the app id, create a
 * session, bind the shortcuts, with the answer to the session request starting the last step.
 * _waiting marks a request whose answer is still to come, and _session_handle stays empty until a
 * session exists, which decides where bind() enters the chain. Signals count only when they carry
 * that handle. Results leave through the hooks, each of which may be left empty.
 */
#include "platform_linux/wayland/global_shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>

#include <iostream>

#include "core/input/desktop_bindings.h"

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

// Has to stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The streaming order is the wire format: id then properties gives (sa{sv}). The reading operator
// below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

namespace quillory {
namespace {

const QString SHORTCUTS_INTERFACE = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

void register_types() {
    // The static runs the registration once per process. The list type needs its own entry besides
    // the element, since lists are what is sent and read back.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    static_cast<void>(registered);
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string description_of(HotkeyMode mode) {
    switch (mode) {
        case HotkeyMode::dictate: return "Dictate (hold to talk)";
        case HotkeyMode::command: return "AI command on the selection (hold to talk)";
        case HotkeyMode::friendly: return "Friendly dictation (hold to talk)";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a mode is added.
    return "Dictate";
}

}  // namespace

std::string preferred_trigger(const std::string& hotkey, HotkeyMode mode) {
    const std::string key = desktop_key_name(hotkey);
    switch (mode) {
        case HotkeyMode::dictate: return key;
        case HotkeyMode::command: return "SHIFT+" + key;
        case HotkeyMode::friendly: return "ALT+" + key;
    }
    return key;
}

// _requests is built from the member _bus, not from the moved-from parameter, so _bus must stay
// declared before it.
GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, std::string app_id, Hooks hooks)
    : _bus(std::move(bus)), _app_id(std::move(app_id)), _hooks(std::move(hooks)), _requests(_bus) {
    register_types();
    // One slot takes all three signals as raw messages, because their arguments differ; it tells
    // them apart by member name.
    for (const char* name : {"Activated", "Deactivated", "ShortcutsChanged"}) {
        _bus.connect(PORTAL_SERVICE, PORTAL_PATH, SHORTCUTS_INTERFACE, QString::fromLatin1(name), this,
                     SLOT(_on_shortcut_signal(QDBusMessage)));
    }
}

GlobalShortcutsPortal::~GlobalShortcutsPortal() { close_portal_session(_bus, _session_handle); }

bool GlobalShortcutsPortal::available(QDBusConnection bus) { return portal_offers(bus, SHORTCUTS_INTERFACE); }

void GlobalShortcutsPortal::bind(const std::string& hotkey) {
    _hotkey = hotkey;
    if (_waiting) return;  // the answer under way binds the newest hotkey
    // The handle is also still empty after a refused session, so a later bind() starts again from
    // the registration.
    if (_session_handle.isEmpty()) {
        _register_app_id();
        _create_session();
    } else {
        _bind_shortcuts();
    }
}

void GlobalShortcutsPortal::_register_app_id() {
    // The result only decides the log line: the session is asked for either way.
    if (register_with_portal(_bus, _app_id)) {
        std::cout << "[Hotkey] Registered as " << _app_id << " with the portal" << std::endl;
    }
}

void GlobalShortcutsPortal::_failed(const std::string& reason) {
    // Cleared before the hook runs, so that the hook may call bind() again.
    _waiting = false;
    if (_hooks.on_failed) _hooks.on_failed(reason);
}

void GlobalShortcutsPortal::_create_session() {
    _waiting = true;
    const auto failure = _requests.send(portal_call(SHORTCUTS_INTERFACE, QStringLiteral("CreateSession")),
                                        QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("quillory")}},
                                        [this](unsigned response, const QVariantMap& results) { _on_session(response, results); });
    // A value here means that the request failed at once; _failed then takes back the _waiting set
    // above.
    if (failure) _failed(*failure);
}

void GlobalShortcutsPortal::_on_session(unsigned response, const QVariantMap& results) {
    _waiting = false;
    if (response != 0) {
        _failed("the desktop refused a shortcuts session");
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted both as a D-Bus object path and as a plain string.
    _session_handle = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    _bind_shortcuts();
}

// Reads _hotkey when it runs, so a hotkey given to bind() while the session was being created is
// the one sent.
void GlobalShortcutsPortal::_bind_shortcuts() {
    QList<PortalShortcut> shortcuts;
    for (const HotkeyMode mode : ALL_HOTKEY_MODES) {
        // The mode's name serves as the shortcut id. It comes back in the answer and in the
        // signals, where hotkey_mode_from_name turns it into the mode again.
        shortcuts.append(PortalShortcut{qt(hotkey_mode_name(mode)),
                                        QVariantMap{{QStringLiteral("description"), qt(description_of(mode))},
                                                    {QStringLiteral("preferred_trigger"), qt(preferred_trigger(_hotkey, mode))}}});
    }
    QDBusMessage call = portal_call(SHORTCUTS_INTERFACE, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(_session_handle)) << QVariant::fromValue(shortcuts) << QString();
    _waiting = true;
    const auto failure = _requests.send(call, QVariantMap{},
                                        [this](unsigned response, const QVariantMap& results) { _on_bound(response, results); });
    if (failure) _failed(*failure);
}

void GlobalShortcutsPortal::_on_bound(unsigned response, const QVariantMap& results) {
    _waiting = false;
    // Response 1 is the user's refusal and has its own hook; any other value but 0 is reported as
    // a failure.
    if (response == 1) {
        if (_hooks.on_declined) _hooks.on_declined();
    } else if (response != 0) {
        _failed("the desktop did not bind the shortcuts");
    } else {
        _report_bound(results.value(QStringLiteral("shortcuts")));
    }
}

void GlobalShortcutsPortal::_report_bound(const QVariant& shortcuts) {
    const QList<PortalShortcut> list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
    std::vector<BoundShortcut> bound;
    for (const PortalShortcut& shortcut : list) {
        const auto mode = hotkey_mode_from_name(shortcut.id.toStdString());
        // An id that names no mode is skipped. The hook is called even when nothing is left in the
        // list.
        if (!mode) continue;
        bound.push_back(BoundShortcut{*mode, shortcut.properties.value(QStringLiteral("trigger_description")).toString().toStdString()});
    }
    if (_hooks.on_bound) _hooks.on_bound(bound);
}

void GlobalShortcutsPortal::_on_shortcut_signal(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Both arguments are read below: the session, then either a shortcut id or, for
    // ShortcutsChanged, the new list.
    if (arguments.size() < 2) return;
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    // Drops signals of other sessions, and all of them while there is no session.
    if (_session_handle.isEmpty() || session != _session_handle) return;
    if (message.member() == QStringLiteral("ShortcutsChanged")) {
        _report_bound(arguments.at(1));
        return;
    }
    const auto mode = hotkey_mode_from_name(arguments.at(1).toString().toStdString());
    if (!mode || !_hooks.deliver) return;
    // ShortcutsChanged has returned above and only three signals are connected, so what is not
    // Activated is Deactivated.
    const bool press = message.member() == QStringLiteral("Activated");
    _hooks.deliver(ModeEvent{*mode, press ? ModeEvent::Action::press : ModeEvent::Action::release});
}

}  // namespace quillory
