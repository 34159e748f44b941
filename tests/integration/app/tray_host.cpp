#include "tray_host.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <QVariantMap>

namespace quillory::test {
namespace {

const QString WATCHER_SERVICE = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");

void read_layout(const QDBusArgument& argument, std::vector<TrayMenuEntry>& entries, bool is_root) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (!is_root) {
        entries.push_back({id,
                           properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")
                               ? QStringLiteral("---")
                               : properties.value(QStringLiteral("label")).toString(),
                           properties.value(QStringLiteral("visible"), true).toBool()});
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        read_layout(qvariant_cast<QDBusArgument>(child.variant()), entries, false);
    }
    argument.endArray();
    argument.endStructure();
}

}  // namespace

bool TrayHost::claim() {
    auto bus = QDBusConnection::sessionBus();
    _claimed = bus.registerVirtualObject(WATCHER_PATH, this, QDBusConnection::SingleNode) && bus.registerService(WATCHER_SERVICE);
    return _claimed;
}

TrayHost::~TrayHost() {
    if (!_claimed) return;
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(WATCHER_SERVICE);
    bus.unregisterObject(WATCHER_PATH);
}

QString TrayHost::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "</interface>");
}

bool TrayHost::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
        const QString property = message.arguments().value(1).toString();
        QVariant value;
        if (property == QStringLiteral("IsStatusNotifierHostRegistered")) value = true;
        if (property == QStringLiteral("ProtocolVersion")) value = 0;
        if (property == QStringLiteral("RegisteredStatusNotifierItems")) value = _items;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
    if (member == QStringLiteral("RegisterStatusNotifierItem")) {
        QString item = message.arguments().value(0).toString();
        // Items may register by object path; the sender's unique name is then the service.
        if (item.startsWith('/')) item = message.service();
        _items << item;
        connection.send(message.createReply());
        return true;
    }
    if (member == QStringLiteral("RegisterStatusNotifierHost")) {
        connection.send(message.createReply());
        return true;
    }
    return false;
}

std::vector<TrayMenuEntry> menu_entries(const QString& service, const QString& menu_path) {
    auto call = QDBusMessage::createMethodCall(service, menu_path, QStringLiteral("com.canonical.dbusmenu"),
                                               QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    std::vector<TrayMenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return entries;
    read_layout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries, true);
    return entries;
}

}  // namespace quillory::test
