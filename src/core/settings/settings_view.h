#pragma once

#include <string>

#include "core/settings/key_text.h"

namespace quillory {

// The settings window as its logic sees it. Main thread only.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual std::string key_text(KeyKind kind) const = 0;
    virtual void set_status(KeyKind kind, const std::string& text) = 0;
    virtual void set_test_enabled(KeyKind kind, bool enabled) = 0;
    virtual void close_window() = 0;
};

}  // namespace quillory
