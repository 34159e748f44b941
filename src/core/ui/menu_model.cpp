#include "core/ui/menu_model.h"

namespace quillory {
namespace {

template <typename Items>
auto find_in(Items& items, const std::string& id) -> decltype(&items.front()) {
    for (auto& item : items) {
        if (item.id == id) return &item;
        if (auto* found = find_in(item.children, id)) return found;
    }
    return nullptr;
}

}  // namespace

MenuItem* MenuModel::find(const std::string& id) { return id.empty() ? nullptr : find_in(items, id); }

const MenuItem* MenuModel::find(const std::string& id) const {
    return id.empty() ? nullptr : find_in(items, id);
}

}  // namespace quillory
