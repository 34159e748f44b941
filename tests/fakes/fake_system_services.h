#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/system_services.h"

namespace quillory::test {

// Records what the app asked of the operating system; answers are scripted.
class FakeSystemServices final : public SystemServices {
public:
    // A played sound: a file path, or "system:<name>" for a named system sound.
    std::vector<std::string> sounds() const;
    std::vector<std::string> crash_dialogs() const;

    bool is_accessibility_trusted() override;
    void prompt_accessibility() override;
    std::string accessibility_problem() override { return is_accessibility_trusted() ? "" : missing_access; }
    std::string frontmost_application_id() override { return frontmost_app; }
    void open_url(const std::string& url_or_path) override;
    bool open_notification_settings() override {
        ++notification_settings_opened;
        return notification_settings_known;
    }
    void play_sound_file(const std::filesystem::path& file) override;
    void play_system_sound(const std::string& name) override;
    bool play_file_and_wait(const std::filesystem::path& file) override;
    void show_crash_dialog(const std::string& text) override;

    // Answers `is_accessibility_trusted`; may throw to simulate a failing check.
    std::function<bool()> trusted = [] { return true; };
    int trust_checks = 0;
    std::string missing_access = "the X server does not offer XTest";
    int prompts = 0;
    std::string frontmost_app;
    std::vector<std::string> opened_urls;
    bool notification_settings_known = true;
    int notification_settings_opened = 0;

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _sounds;
    std::vector<std::string> _crash_dialogs;
};

}  // namespace quillory::test
