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

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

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

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SHORTCUTS_INTERFACE = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");
const QString REGISTRY_INTERFACE = QStringLiteral("org.freedesktop.host.portal.Registry");
constexpr int CALL_TIMEOUT_MS = 5000;

void register_types() {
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

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, std::string app_id, Hooks hooks)
    : _bus(std::move(bus)), _app_id(std::move(app_id)), _hooks(std::move(hooks)) {
    register_types();
    for (const char* name : {"Activated", "Deactivated", "ShortcutsChanged"}) {
        _bus.connect(PORTAL_SERVICE, PORTAL_PATH, SHORTCUTS_INTERFACE, QString::fromLatin1(name), this,
                     SLOT(_on_shortcut_signal(QDBusMessage)));
    }
}

GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    if (!_session_handle.isEmpty()) {
        _bus.call(QDBusMessage::createMethodCall(PORTAL_SERVICE, _session_handle, QStringLiteral("org.freedesktop.portal.Session"),
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
    }
}

bool GlobalShortcutsPortal::available(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << SHORTCUTS_INTERFACE << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, CALL_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void GlobalShortcutsPortal::bind(const std::string& hotkey) {
    _hotkey = hotkey;
    if (_step != Step::idle) return;  // the answer under way binds the newest hotkey
    if (_session_handle.isEmpty()) {
        _register_app_id();
        _create_session();
    } else {
        _bind_shortcuts();
    }
}

// Portals from 1.19 on take the app id from the host Registry; older ones have no Registry
// and take the id from elsewhere, so its absence is no failure.
void GlobalShortcutsPortal::_register_app_id() {
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, REGISTRY_INTERFACE, QStringLiteral("Register"));
    call << qt(_app_id) << QVariantMap{};
    const QDBusMessage reply = _bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        std::cout << "[Hotkey] Registered as " << _app_id << " with the portal" << std::endl;
    }
}

// The Request object the answer comes on has a path known in advance; it is watched before
// the call so that a quick answer is never missed.
QString GlobalShortcutsPortal::_expect_response(const QString& token) {
    QString sender = _bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!_request_path.isEmpty()) {
        _bus.disconnect(PORTAL_SERVICE, _request_path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                        SLOT(_on_response(QDBusMessage)));
    }
    _request_path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    _bus.connect(PORTAL_SERVICE, _request_path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                 SLOT(_on_response(QDBusMessage)));
    return token;
}

void GlobalShortcutsPortal::_create_session() {
    const QString token = _expect_response(QStringLiteral("quillory%1").arg(++_token_counter));
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SHORTCUTS_INTERFACE, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("quillory")}};
    _step = Step::creating_session;
    const QDBusMessage reply = _bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        _step = Step::idle;
        if (_hooks.on_failed) _hooks.on_failed("CreateSession failed: " + reply.errorMessage().toStdString());
    }
}

void GlobalShortcutsPortal::_bind_shortcuts() {
    QList<PortalShortcut> shortcuts;
    for (const HotkeyMode mode : ALL_HOTKEY_MODES) {
        shortcuts.append(PortalShortcut{qt(hotkey_mode_name(mode)),
                                        QVariantMap{{QStringLiteral("description"), qt(description_of(mode))},
                                                    {QStringLiteral("preferred_trigger"), qt(preferred_trigger(_hotkey, mode))}}});
    }
    const QString token = _expect_response(QStringLiteral("quillory%1").arg(++_token_counter));
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SHORTCUTS_INTERFACE, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(_session_handle)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    _step = Step::binding;
    const QDBusMessage reply = _bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        _step = Step::idle;
        if (_hooks.on_failed) _hooks.on_failed("BindShortcuts failed: " + reply.errorMessage().toStdString());
    }
}

void GlobalShortcutsPortal::_on_response(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    const unsigned response = arguments.at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    const Step step = _step;
    _step = Step::idle;
    if (step == Step::creating_session) {
        if (response != 0) {
            if (_hooks.on_failed) _hooks.on_failed("the desktop refused a shortcuts session");
            return;
        }
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        _session_handle = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        _bind_shortcuts();
    } else if (step == Step::binding) {
        if (response == 1) {
            if (_hooks.on_declined) _hooks.on_declined();
        } else if (response != 0) {
            if (_hooks.on_failed) _hooks.on_failed("the desktop did not bind the shortcuts");
        } else {
            _report_bound(results.value(QStringLiteral("shortcuts")));
        }
    }
}

void GlobalShortcutsPortal::_report_bound(const QVariant& shortcuts) {
    const QList<PortalShortcut> list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
    std::vector<BoundShortcut> bound;
    for (const PortalShortcut& shortcut : list) {
        const auto mode = hotkey_mode_from_name(shortcut.id.toStdString());
        if (!mode) continue;
        bound.push_back(BoundShortcut{*mode, shortcut.properties.value(QStringLiteral("trigger_description")).toString().toStdString()});
    }
    if (_hooks.on_bound) _hooks.on_bound(bound);
}

void GlobalShortcutsPortal::_on_shortcut_signal(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) return;
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    if (_session_handle.isEmpty() || session != _session_handle) return;
    if (message.member() == QStringLiteral("ShortcutsChanged")) {
        _report_bound(arguments.at(1));
        return;
    }
    const auto mode = hotkey_mode_from_name(arguments.at(1).toString().toStdString());
    if (!mode || !_hooks.deliver) return;
    const bool press = message.member() == QStringLiteral("Activated");
    _hooks.deliver(ModeEvent{*mode, press ? ModeEvent::Action::press : ModeEvent::Action::release});
}

}  // namespace quillory
