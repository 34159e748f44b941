/*
 * Sends each notification as a D-Bus method call, escaping the body first if the server reads
 * markup. One mutex covers the closed flag, the cached markup answer and the sending, so once
 * `close` has returned, `notify` sends nothing more.
 */
#include "desktop_qt/dbus_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <iostream>

namespace quillory {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
constexpr int CAPABILITIES_TIMEOUT_MS = 1000;

}  // namespace

std::shared_ptr<ClosableNotifier> make_platform_notifier(QSystemTrayIcon*) { return std::make_shared<DbusNotifier>(); }

// Call with `_mutex` held, as `notify` does, because the cached answer has no lock of its own. The
// first call blocks for up to a second; an error or timeout is stored as false and not asked
// again.
bool DbusNotifier::_server_takes_markup() {
    if (!_body_markup) {
        auto request = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
        const auto reply = QDBusConnection::sessionBus().call(request, QDBus::Block, CAPABILITIES_TIMEOUT_MS);
        const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        _body_markup = answered && reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    }
    return *_body_markup;
}

void DbusNotifier::notify(const Notification& notification) {
    std::lock_guard lock(_mutex);
    if (_closed) return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cout << "[Notify] No session bus: " << notification.subtitle << " - " << notification.message << '\n';
        return;
    }
    QString body = QString::fromStdString(notification.message);
    // A server that understands markup would read "<" and "&" in dictated text as tags.
    if (_server_takes_markup()) body = body.toHtmlEscaped();
    auto message = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    // The order and types follow the Notify signature: app name, id to replace (0 for a new
    // notification, unsigned as the protocol demands), icon, summary, body, actions, hints, and -1
    // for the server's own expiry time.
    message << QString::fromStdString(notification.title) << 0U << QString() << QString::fromStdString(notification.subtitle)
            << body << QStringList() << QVariantMap() << -1;
    // Success here means only that the message was queued, not that the server showed it.
    if (!bus.send(message)) std::cout << "[Notify] Could not post a notification\n";
}

void DbusNotifier::close() {
    std::lock_guard lock(_mutex);
    _closed = true;
}

}  // namespace quillory
