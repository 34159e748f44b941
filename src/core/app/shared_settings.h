#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/stores/snippet.h"

namespace quillory {

// The keys and settings that worker threads read while the main thread may change them.
struct SettingsSnapshot {
    std::optional<std::string> groq_key;
    std::optional<std::string> google_key;
    bool cleanup_enabled = true;
    std::optional<std::string> target_language;
    std::vector<Snippet> snippets;
};

// Publishes the settings as immutable snapshots: the main thread replaces the whole
// snapshot under a lock, and a worker takes the current one once and keeps using it, so it
// sees every value either before or after a change, never half-written.
class SharedSettings {
public:
    explicit SharedSettings(SettingsSnapshot initial);

    std::shared_ptr<const SettingsSnapshot> current() const;
    // Main thread: applies `change` to a copy of the current snapshot and publishes it.
    void update(const std::function<void(SettingsSnapshot&)>& change);

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const SettingsSnapshot> _current;
};

}  // namespace quillory
