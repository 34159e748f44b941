#pragma once

#include <memory>

namespace quillory {

struct Config;

// The "Launch at Login" setting, stored nowhere but in the presence of a file the desktop
// reads at the next login. File-system errors propagate (std::filesystem::filesystem_error)
// so that the menu can leave its check mark as it was.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    virtual bool is_launch_at_login_enabled() const = 0;
    virtual void set_launch_at_login(bool enabled) = 0;
};

// The platform's form: a launchd agent on macOS, an XDG autostart entry on Linux.
std::unique_ptr<LaunchAtLogin> make_launch_at_login(const Config& config);

}  // namespace quillory
