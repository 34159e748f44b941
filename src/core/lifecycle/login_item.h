#pragma once

#include <memory>

#include "core/lifecycle/launch_agent.h"
#include "core/lifecycle/launch_at_login.h"

namespace quillory {

// The system's own login-item registration of the running application (on macOS 13 and
// later SMAppService's main-app service): listed under the application's name in the
// system settings, and started by its bundle identifier rather than looked up by name.
class LoginItemService {
public:
    enum class Status { not_registered, enabled, requires_approval, not_found };

    virtual ~LoginItemService() = default;
    virtual Status status() = 0;
    // Both throw std::runtime_error with the system's reason when it refuses.
    virtual void register_item() = 0;
    virtual void unregister_item() = 0;
    // The system settings' list of login items, where the user approves a registration.
    virtual void open_login_items_settings() = 0;
};

// "Launch at Login" through the login-item service. Earlier versions wrote a launch agent
// file instead; while one is left it also reads as on, and any change removes it once the
// service has done its part, so the application never starts twice at login. A registration
// that waits for the user's approval reads as on, and the settings open where it is given.
class LoginItemLaunchAtLogin final : public LaunchAtLogin {
public:
    LoginItemLaunchAtLogin(std::shared_ptr<LoginItemService> service, LaunchAgent legacy_agent);

    bool is_launch_at_login_enabled() const override;
    void set_launch_at_login(bool enabled) override;

private:
    bool _registered() const;

    std::shared_ptr<LoginItemService> _service;
    LaunchAgent _legacy_agent;
};

}  // namespace quillory
