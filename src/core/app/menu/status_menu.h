#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/platform/desktop.h"
#include "core/ui/menu_model.h"

namespace quillory {

// The status menu as shown: the model and the desktop that renders it. Every change goes
// through here and is shown at once. Items are found by id at the moment of use.
class StatusMenu {
public:
    explicit StatusMenu(std::shared_ptr<Desktop> desktop);

    void install(MenuModel model);
    const MenuModel& model() const { return _model; }
    MenuItem* find(const std::string& id) { return _model.find(id); }

    // Each does nothing when no item has the id.
    void set_title(const std::string& id, const std::string& title);
    void set_checked(const std::string& id, bool checked);
    // Checks the child `chosen_id` of submenu `submenu_id` and clears every other child.
    void check_only(const std::string& submenu_id, const std::string& chosen_id);
    void set_children(const std::string& submenu_id, std::vector<MenuItem> children);
    // Removes the item with this id (the permission item once the permission arrives).
    void remove(const std::string& id);

    // Shows the model again after a change made through `find`.
    void publish();

private:
    std::shared_ptr<Desktop> _desktop;
    MenuModel _model;
};

}  // namespace quillory
