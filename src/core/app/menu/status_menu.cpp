#include "core/app/menu/status_menu.h"

#include <algorithm>

namespace quillory {
namespace {

bool remove_from(std::vector<MenuItem>& items, const std::string& id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& item) { return item.id == id; });
    if (found != items.end()) {
        items.erase(found);
        return true;
    }
    return std::any_of(items.begin(), items.end(), [&](MenuItem& item) { return remove_from(item.children, id); });
}

}  // namespace

StatusMenu::StatusMenu(std::shared_ptr<Desktop> desktop) : _desktop(std::move(desktop)) {}

void StatusMenu::install(MenuModel model) {
    _model = std::move(model);
    publish();
}

void StatusMenu::publish() { _desktop->set_menu(_model); }

void StatusMenu::set_title(const std::string& id, const std::string& title) {
    if (auto* item = find(id)) {
        item->title = title;
        publish();
    }
}

void StatusMenu::set_checked(const std::string& id, bool checked) {
    if (auto* item = find(id)) {
        item->checked = checked;
        publish();
    }
}

void StatusMenu::check_only(const std::string& submenu_id, const std::string& chosen_id) {
    auto* submenu = find(submenu_id);
    if (!submenu) return;
    for (auto& child : submenu->children) {
        if (child.checkable) child.checked = child.id == chosen_id;
    }
    publish();
}

void StatusMenu::set_children(const std::string& submenu_id, std::vector<MenuItem> children) {
    if (auto* submenu = find(submenu_id)) {
        submenu->children = std::move(children);
        publish();
    }
}

void StatusMenu::remove(const std::string& id) {
    if (!id.empty() && remove_from(_model.items, id)) publish();
}

}  // namespace quillory
