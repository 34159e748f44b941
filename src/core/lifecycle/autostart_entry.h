#pragma once

#include <filesystem>
#include <string>

#include "core/lifecycle/launch_at_login.h"

namespace quillory {

// The Linux form of launch at login: an XDG autostart entry
// `<autostart folder>/<app id>.desktop` whose Exec line starts the installed program. As
// with the macOS agent, the setting is on exactly when that file exists, and a change
// takes effect at the next login.
class AutostartEntry : public LaunchAtLogin {
public:
    AutostartEntry(const std::filesystem::path& autostart_dir, const std::string& app_id,
                   const std::filesystem::path& executable);

    bool is_launch_at_login_enabled() const override;
    void set_launch_at_login(bool enabled) override;

    // The desktop-entry text that starts `executable`.
    static std::string entry_content(const std::filesystem::path& executable);

    const std::filesystem::path ENTRY_PATH;
    const std::string ENTRY_CONTENT;
};

}  // namespace quillory
