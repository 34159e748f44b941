#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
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

// One entry of a dbusmenu layout, depth first: its id, its label ("---" for a separator),
// whether the menu shows it, its nesting (0 at the top) and what a panel draws for it.
struct TrayMenuEntry {
    int id = 0;
    QString label;
    bool visible = true;
    int depth = 0;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool submenu = false;
};
std::vector<TrayMenuEntry> menu_entries(const QString& service, const QString& menu_path);

// A property of the StatusNotifierItem `service`; invalid when it cannot be read.
QVariant item_property(const QString& service, const QString& name);

// The test program's one Qt application object, made on first use and kept until exit:
// the host and every D-Bus call need it, and the session bus does not survive a second one.
void ensure_qt_application();

// Serves this process's event loop (the host, D-Bus replies) until `done` or the timeout.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The menu of the first item registered with `host`, read and chosen as a panel does.
class TrayMenu {
public:
    explicit TrayMenu(const TrayHost& host) : _host(host) {}

    // The whole layout; empty until an item has registered and published its menu.
    std::vector<TrayMenuEntry> entries();
    // The entry reached through these titles from the top, e.g. {"Settings", "Translate To", "Korean"}.
    std::optional<TrayMenuEntry> find(const QStringList& titles);
    // Clicks that entry without waiting for the app to finish handling it (the action may
    // open a modal dialog); false when there is no such entry.
    bool click(const QStringList& titles);

private:
    bool _locate();

    const TrayHost& _host;
    QString _service;
    QString _menu_path;
};

// The visible entries as lines: two spaces per level of nesting, "---" for a separator,
// "[x] " or "[ ] " before an item with a check mark, "disabled: " before an item that
// cannot be chosen (a label).
std::vector<std::string> layout_lines(const std::vector<TrayMenuEntry>& entries);

}  // namespace quillory::test
