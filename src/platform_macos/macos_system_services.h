#pragma once

#include <string>

#include "core/platform/system_services.h"

namespace quillory {

// Operating-system services on macOS: Accessibility trust through ApplicationServices,
// sounds through `afplay`, the failure dialog through `osascript`, URLs through NSWorkspace.
class MacSystemServices final : public SystemServices {
public:
    bool is_accessibility_trusted() override;
    void prompt_accessibility() override;
    std::string frontmost_application_id() override;
    void open_url(const std::string& url_or_path) override;
    // The Notifications pane of System Settings.
    bool open_notification_settings() override;
    void play_sound_file(const std::filesystem::path& file) override;
    void play_system_sound(const std::string& name) override;
    bool play_file_and_wait(const std::filesystem::path& file) override;
    void show_crash_dialog(const std::string& text) override;
};

}  // namespace quillory
