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
    std::function<void()> action;  // absent: the item is shown but does nothing
    std::vector<MenuItem> children;

    static MenuItem separator() { return MenuItem{Kind::separator, {}, false, true, {}, {}}; }
};

struct MenuModel {
    std::vector<MenuItem> items;
};

}  // namespace quillory
