#include "core/platform/platform_hotkey_paths.h"

#include "core/platform/platform_key_source.h"

namespace quillory {
namespace {

// The event tap sees every key on macOS: the keyboard is the only path.
class MacHotkeyPaths final : public HotkeyPaths {
public:
    void start(const std::string&) override {}
    void stop() override {}
    KeySourceFactory key_source_for(const std::string&) override { return platform_key_source_factory(); }
    Status status() const override { return {}; }
    void bind_again() override {}
    void use_device_reader(bool) override {}
    void on_status_changed(std::function<void()>) override {}
};

}  // namespace

std::unique_ptr<HotkeyPaths> make_platform_hotkey_paths() { return std::make_unique<MacHotkeyPaths>(); }

int platform_send_control_command(const ModeEvent&, std::string& message) {
    message = "quillory: control commands are for Linux desktops; on macOS Quillory watches the hotkey itself";
    return 2;
}

}  // namespace quillory
