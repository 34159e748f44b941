#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/platform/platform_hotkey_paths.h"

namespace quillory::test {

// Hotkey paths whose status a test sets; records what the controller asks of them.
class FakeHotkeyPaths final : public HotkeyPaths {
public:
    void start(const std::string&) override {}
    void stop() override {}
    KeySourceFactory key_source_for(const std::string&) override { return {}; }
    Status status() const override { return current; }
    void on_status_changed(std::function<void()> changed) override { on_changed = std::move(changed); }
    void bind_again() override { ++binds_again; }
    void use_device_reader(bool on) override { device_reader_calls.push_back(on); }

    Status current;
    std::function<void()> on_changed;
    int binds_again = 0;
    std::vector<bool> device_reader_calls;
};

}  // namespace quillory::test
