#pragma once

#include <filesystem>
#include <string>

namespace quillory {

// Small operating-system services that do not belong to a window.
class SystemServices {
public:
    virtual ~SystemServices() = default;
    // Accessibility permission (macOS); on X11, whether the X connection and the input
    // extensions are available.
    virtual bool is_accessibility_trusted() = 0;
    virtual void prompt_accessibility() = 0;
    // What keeps the hotkey and paste from working, in words for the user, "" when nothing
    // does: on X11 the missing server connection or extensions, elsewhere the permission.
    virtual std::string accessibility_problem() {
        return is_accessibility_trusted() ? std::string() : std::string("the Accessibility permission");
    }
    // Identity of the frontmost application (bundle id on macOS, WM_CLASS on X11), "" if unknown.
    virtual std::string frontmost_application_id() = 0;
    virtual void open_url(const std::string& url_or_path) = 0;
    // Opens the desktop's notification settings without waiting; false when this desktop
    // has none that is known, or they could not be opened.
    virtual bool open_notification_settings() = 0;
    // Starts the player and returns at once; a failure to start is ignored.
    virtual void play_sound_file(const std::filesystem::path& file) = 0;
    virtual void play_system_sound(const std::string& name) = 0;
    // Plays and waits until the player ends; false when it could not play.
    virtual bool play_file_and_wait(const std::filesystem::path& file) = 0;
    // The start-up failure dialog; waits until dismissed; never fails.
    virtual void show_crash_dialog(const std::string& text) = 0;
};

}  // namespace quillory
