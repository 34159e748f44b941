#include "desktop_qt/qt_menu.h"

#include <QList>
#include <QString>

namespace quillory {
namespace {

// Qt reads "&" as a keyboard-mnemonic marker; titles are shown as written.
QString menu_text(const std::string& title) { return QString::fromStdString(title).replace('&', QStringLiteral("&&")); }

// On macOS Qt moves actions whose role (or title, by its text heuristic) marks them as Quit,
// Preferences or About into the application menu, which a menu-bar-only app never shows: in
// the status menu every item stays where the model puts it.
void keep_in_place(QAction* action) { action->setMenuRole(QAction::NoRole); }

// The actions of a menu that stand for model items, in model order.
QList<QAction*> item_actions(QMenu* menu) { return menu->actions(); }

}  // namespace

QtMenu::QtMenu(std::function<void(const std::function<void()>&)> guard, std::function<void()> quit)
    : _guard(std::move(guard)), _quit(std::move(quit)) {}

QtMenu::~QtMenu() = default;

bool QtMenu::same_shape(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || a[i].checkable != b[i].checkable) return false;
        if (!same_shape(a[i].children, b[i].children)) return false;
    }
    return true;
}

bool QtMenu::show(const MenuModel& model) {
    if (_menu && same_shape(_shown.items, model.items)) {
        update(_menu.get(), model.items);
        _shown = model;
        return false;
    }
    _handlers.clear();
    const bool made = !_menu;
    if (made) {
        _menu = std::make_unique<QMenu>();
    } else {
        empty_later(_menu.get());
    }
    build(_menu.get(), model.items);
    _shown = model;
    return made;
}

void QtMenu::empty_later(QMenu* menu) {
    // One of these actions may be the one whose handler is running right now: they leave
    // the menu at once and are deleted once control is back in the event loop.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (QMenu* sub = action->menu(); sub && sub->parent() == menu) sub->deleteLater();
        if (action->parent() == menu) action->deleteLater();
    }
}

void QtMenu::build(QMenu* into, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::separator: into->addSeparator(); break;
            case MenuItem::Kind::submenu: {
                QMenu* sub = into->addMenu(menu_text(item.title));
                sub->setEnabled(item.enabled);
                sub->menuAction()->setVisible(item.visible);
                keep_in_place(sub->menuAction());
                build(sub, item.children);
                break;
            }
            case MenuItem::Kind::quit: {
                QAction* action = into->addAction(menu_text(item.title));
                keep_in_place(action);
                QObject::connect(action, &QAction::triggered, [quit = _quit] { quit(); });
                break;
            }
            case MenuItem::Kind::action: add_action(into, item); break;
        }
    }
}

QAction* QtMenu::add_action(QMenu* into, const MenuItem& item) {
    QAction* action = into->addAction(menu_text(item.title));
    keep_in_place(action);
    action->setCheckable(item.checkable || item.checked);
    action->setChecked(item.checked);
    // An item without an action is a label: shown, not choosable.
    action->setEnabled(item.enabled && static_cast<bool>(item.action));
    action->setVisible(item.visible);
    set_handler(action, item);
    QObject::connect(action, &QAction::triggered, [this, action] {
        auto found = _handlers.find(action);
        if (found == _handlers.end() || !found->second) return;
        const auto handler = found->second;  // a copy: the handler may rebuild the menu
        _guard(handler);
    });
    return action;
}

void QtMenu::set_handler(QAction* action, const MenuItem& item) { _handlers[action] = item.action; }

void QtMenu::update(QMenu* shown, const std::vector<MenuItem>& items) {
    const auto actions = item_actions(shown);
    for (std::size_t i = 0; i < items.size() && static_cast<qsizetype>(i) < actions.size(); ++i) {
        const auto& item = items[i];
        QAction* action = actions[static_cast<qsizetype>(i)];
        switch (item.kind) {
            case MenuItem::Kind::separator: break;
            case MenuItem::Kind::quit: action->setText(menu_text(item.title)); break;
            case MenuItem::Kind::submenu:
                action->setText(menu_text(item.title));
                action->setEnabled(item.enabled);
                action->setVisible(item.visible);
                if (action->menu()) update(action->menu(), item.children);
                break;
            case MenuItem::Kind::action:
                action->setText(menu_text(item.title));
                action->setCheckable(item.checkable || item.checked);
                action->setChecked(item.checked);
                action->setEnabled(item.enabled && static_cast<bool>(item.action));
                action->setVisible(item.visible);
                set_handler(action, item);
                break;
        }
    }
}

}  // namespace quillory
