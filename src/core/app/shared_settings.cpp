#include "core/app/shared_settings.h"

#include <utility>

namespace quillory {

SharedSettings::SharedSettings(SettingsSnapshot initial)
    : _current(std::make_shared<const SettingsSnapshot>(std::move(initial))) {}

std::shared_ptr<const SettingsSnapshot> SharedSettings::current() const {
    std::lock_guard lock(_mutex);
    return _current;
}

void SharedSettings::update(const std::function<void(SettingsSnapshot&)>& change) {
    // Only the main thread writes, so copying outside the lock cannot lose an update.
    auto next = std::make_shared<SettingsSnapshot>(*current());
    change(*next);
    std::lock_guard lock(_mutex);
    _current = std::move(next);
}

}  // namespace quillory
