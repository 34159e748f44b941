#pragma once

#include <functional>
#include <string>

#include "core/platform/system_services.h"

namespace quillory {

// Operating-system services on a Linux X11 desktop. Sounds play through `paplay`
// (PulseAudio or PipeWire's Pulse server); the named sounds map to the freedesktop sound
// theme. X11 has no accessibility permission: the app is trusted when it can reach the X
// server and the server offers the XInput2 and XTest extensions it needs.
class LinuxSystemServices final : public SystemServices {
public:
    // `crash_dialog` shows the start-up failure dialog (a Qt message box); without one the
    // failure is only on standard error.
    explicit LinuxSystemServices(std::function<void(const std::string&)> crash_dialog = {});

    bool is_accessibility_trusted() override;
    void prompt_accessibility() override;
    std::string accessibility_problem() override;
    std::string frontmost_application_id() override;
    void open_url(const std::string& url_or_path) override;
    // The settings of the desktop named by XDG_CURRENT_DESKTOP, when it is one we know.
    bool open_notification_settings() override;
    void play_sound_file(const std::filesystem::path& file) override;
    void play_system_sound(const std::string& name) override;
    bool play_file_and_wait(const std::filesystem::path& file) override;
    void show_crash_dialog(const std::string& text) override;

    // The freedesktop sound-theme file standing in for a named system sound; "" if none.
    static std::string system_sound_file(const std::string& name);

private:
    std::function<void(const std::string&)> _crash_dialog;
};

}  // namespace quillory
