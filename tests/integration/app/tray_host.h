#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillory::test {

// A minimal StatusNotifierWatcher with a registered host, as a desktop panel provides:
// Qt then publishes its tray icon as a StatusNotifierItem and its menu over dbusmenu, and
// registers the item here. Lives on the test's thread; spin the Qt event loop to serve it.
class TrayHost final : public QDBusVirtualObject {
public:
    // Claims org.kde.StatusNotifierWatcher on the session bus; false when that fails.
    bool claim();
    ~TrayHost() override;

    QStringList registered_items() const { return _items; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QStringList _items;
    bool _claimed = false;
};

// One entry of a dbusmenu layout, depth first: its id, its label ("---" for a separator)
// and whether the menu shows it.
struct TrayMenuEntry {
    int id = 0;
    QString label;
    bool visible = true;
};
std::vector<TrayMenuEntry> menu_entries(const QString& service, const QString& menu_path);

}  // namespace quillory::test
