#include "tray_host.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace quillory::test {
namespace {

const QString WATCHER_SERVICE = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");

// Reads one layout node and its children; the root (depth -1) is the menu itself.
void read_layout(const QDBusArgument& argument, std::vector<TrayMenuEntry>& entries, int depth) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (depth >= 0) {
        TrayMenuEntry entry;
        entry.id = id;
        entry.label = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")
                          ? QStringLiteral("---")
                          : properties.value(QStringLiteral("label")).toString();
        entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
        entry.depth = depth;
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        entry.checkable = properties.value(QStringLiteral("toggle-type")).toString() == QStringLiteral("checkmark");
        entry.checked = entry.checkable && properties.value(QStringLiteral("toggle-state")).toInt() == 1;
        entry.submenu = properties.value(QStringLiteral("children-display")).toString() == QStringLiteral("submenu");
        entries.push_back(entry);
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        read_layout(qvariant_cast<QDBusArgument>(child.variant()), entries, depth + 1);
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
    read_layout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries, -1);
    return entries;
}

QVariant item_property(const QString& service, const QString& name) {
    auto get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const auto reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

void ensure_qt_application() {
    static int argc = 1;
    static char name[] = "quillory_rig_test";
    static char* argv[] = {name, nullptr};
    static const auto application = std::make_unique<QCoreApplication>(argc, argv);
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(timeout.count())) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool TrayMenu::_locate() {
    if (!_menu_path.isEmpty()) return true;
    if (_host.registered_items().isEmpty()) return false;
    _service = _host.registered_items().first();
    _menu_path = qvariant_cast<QDBusObjectPath>(item_property(_service, QStringLiteral("Menu"))).path();
    return !_menu_path.isEmpty();
}

std::vector<TrayMenuEntry> TrayMenu::entries() {
    if (!_locate()) return {};
    return menu_entries(_service, _menu_path);
}

std::optional<TrayMenuEntry> TrayMenu::find(const QStringList& titles) {
    if (titles.isEmpty()) return std::nullopt;
    int level = 0;
    for (const auto& entry : entries()) {
        if (entry.depth < level) return std::nullopt;  // left the submenu matched so far
        if (entry.depth != level || entry.label != titles[level]) continue;
        if (level == titles.size() - 1) return entry;
        ++level;
    }
    return std::nullopt;
}

bool TrayMenu::click(const QStringList& titles) {
    const auto entry = find(titles);
    if (!entry) return false;
    auto click = QDBusMessage::createMethodCall(_service, _menu_path, QStringLiteral("com.canonical.dbusmenu"),
                                                QStringLiteral("Event"));
    click << entry->id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0U;
    return QDBusConnection::sessionBus().send(click);
}

std::vector<std::string> layout_lines(const std::vector<TrayMenuEntry>& entries) {
    std::vector<std::string> lines;
    int hidden_below = -1;  // the depth of a hidden submenu whose entries are skipped
    for (const auto& entry : entries) {
        if (hidden_below >= 0 && entry.depth > hidden_below) continue;
        hidden_below = -1;
        if (!entry.visible) {
            hidden_below = entry.depth;
            continue;
        }
        std::string line(static_cast<std::size_t>(entry.depth) * 2, ' ');
        if (entry.label == QStringLiteral("---")) {
            lines.push_back(line + "---");
            continue;
        }
        if (!entry.enabled) line += "disabled: ";
        if (entry.checkable) line += entry.checked ? "[x] " : "[ ] ";
        lines.push_back(line + entry.label.toStdString());
    }
    return lines;
}

}  // namespace quillory::test
