/*
 * Speaks to the desktop portal over D-Bus, with blocking calls for registration and interface
 * checks, and with requests whose answers arrive later as signals. For such a request, send()
 * works out the object path in advance, subscribes to its Response and files the callback under
 * that path before it makes the call. _on_response() uses the signal's path to find the callback
 * again. _forget() ends the subscription and the map entry together, so the two stay in step.
 */
#include "platform_linux/wayland/portal_requests.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>

#include <iostream>
#include <utility>

namespace quillory {
namespace {

const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");
const QString REGISTRY_INTERFACE = QStringLiteral("org.freedesktop.host.portal.Registry");

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

bool register_with_portal(QDBusConnection bus, const std::string& app_id) {
    QDBusMessage call = portal_call(REGISTRY_INTERFACE, QStringLiteral("Register"));
    call << qt(app_id) << QVariantMap{};
    return bus.call(call, QDBus::Block, PORTAL_CALL_TIMEOUT_MS).type() == QDBusMessage::ReplyMessage;
}

bool portal_offers(QDBusConnection bus, const QString& interface) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    // A portal without the interface answers with an error message, so the type of the reply is
    // enough and the version itself is not read.
    return bus.call(get, QDBus::Block, PORTAL_CALL_TIMEOUT_MS).type() == QDBusMessage::ReplyMessage;
}

QDBusMessage portal_call(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, interface, method);
}

void close_portal_session(QDBusConnection bus, const QString& session_handle) {
    if (session_handle.isEmpty()) return;
    bus.call(QDBusMessage::createMethodCall(PORTAL_SERVICE, session_handle, PORTAL_SESSION_INTERFACE, QStringLiteral("Close")),
             QDBus::NoBlock);
}

PortalRequests::PortalRequests(QDBusConnection bus) : _bus(std::move(bus)) {}

PortalRequests::~PortalRequests() {
    while (!_pending.empty()) _forget(_pending.begin()->first);
}

QString PortalRequests::next_token() { return QStringLiteral("quillory%1").arg(++_token_counter); }

std::optional<std::string> PortalRequests::send(QDBusMessage call, QVariantMap options, Answer answer) {
    const QString token = next_token();
    // The portal builds the path from our unique bus name without its colon and with dots turned
    // into underscores: ":1.42" with token "quillory3" gives ".../request/1_42/quillory3". A path
    // that differs in one character would never hear its Response.
    QString sender = _bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    _bus.connect(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this, SLOT(_on_response(QDBusMessage)));
    _pending[path] = std::move(answer);
    options.insert(QStringLiteral("handle_token"), token);
    call << options;
    const QDBusMessage reply = _bus.call(call, QDBus::Block, PORTAL_CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The caller learns of the failure from the returned text alone, so the callback is
        // dropped without being run.
        _forget(path);
        return call.member().toStdString() + " failed: " + reply.errorMessage().toStdString();
    }
    return std::nullopt;
}

void PortalRequests::_forget(const QString& path) {
    _bus.disconnect(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this, SLOT(_on_response(QDBusMessage)));
    _pending.erase(path);
}

void PortalRequests::_on_response(const QDBusMessage& message) {
    const auto found = _pending.find(message.path());
    if (found == _pending.end()) return;
    // Moved out and forgotten before it runs, so a callback runs at most once and may itself call
    // send(), as the session's steps do, without disturbing its own entry.
    Answer answer = std::move(found->second);
    _forget(message.path());
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || !answer) return;
    answer(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1)));
}

}  // namespace quillory
