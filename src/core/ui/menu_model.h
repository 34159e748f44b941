#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillory {

// A platform-neutral description of the status menu. The controller builds it; the
// desktop renders it and calls `action` when an item is chosen.
struct MenuItem {
    enum class Kind { action, separator, submenu, quit };
    Kind kind = Kind::action;
    std::string title;
    bool checked = false;
    bool enabled = true;
    bool visible = true;           // hidden items keep their place and id
    std::function<void()> action;  // absent: the item is shown but does nothing
    std::vector<MenuItem> children;
    bool checkable = false;        // shows a check mark slot (toggles, radio-like choices)
    std::string id;                // stable name for finding an item whose title changes

    static MenuItem separator() {
        MenuItem item;
        item.kind = Kind::separator;
        return item;
    }
    static MenuItem quit_item(std::string title = "Quit") {
        MenuItem item;
        item.kind = Kind::quit;
        item.title = std::move(title);
        return item;
    }
    static MenuItem action_item(std::string id, std::string title, std::function<void()> action) {
        MenuItem item;
        item.id = std::move(id);
        item.title = std::move(title);
        item.action = std::move(action);
        return item;
    }
};

struct MenuModel {
    std::vector<MenuItem> items;

    // The first item (depth first) with this id, or nullptr.
    MenuItem* find(const std::string& id);
    const MenuItem* find(const std::string& id) const;
};

}  // namespace quillory
