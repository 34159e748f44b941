#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "core/ui/menu_model.h"

namespace quillory {

// Renders a MenuModel as a QMenu. A model of the same shape as the one shown (same kinds,
// ids and nesting) updates titles, check marks and actions in place, so an open menu does
// not flicker or lose its place; any other model refills the same QMenu. The top menu is
// never replaced: the tray exports it on D-Bus, and a replaced one could still be asked
// for by a call already on its way.
class QtMenu {
public:
    // `guard` runs every chosen action (it catches failures); `quit` ends the application.
    QtMenu(std::function<void(const std::function<void()>&)> guard, std::function<void()> quit);
    ~QtMenu();
    QtMenu(const QtMenu&) = delete;
    QtMenu& operator=(const QtMenu&) = delete;

    // Returns true the first time, when the QMenu was made (the caller attaches it to the tray).
    bool show(const MenuModel& model);
    QMenu* menu() const { return _menu.get(); }

private:
    static bool same_shape(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b);
    void build(QMenu* into, const std::vector<MenuItem>& items);
    void update(QMenu* shown, const std::vector<MenuItem>& items);
    static void empty_later(QMenu* menu);
    QAction* add_action(QMenu* into, const MenuItem& item);
    void set_handler(QAction* action, const MenuItem& item);

    std::function<void(const std::function<void()>&)> _guard;
    std::function<void()> _quit;
    std::unique_ptr<QMenu> _menu;
    MenuModel _shown;
    std::map<QAction*, std::function<void()>> _handlers;
};

}  // namespace quillory
