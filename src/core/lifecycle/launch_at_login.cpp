#include "core/lifecycle/launch_at_login.h"

#include "core/app/config.h"
#include "core/lifecycle/autostart_entry.h"
#include "core/lifecycle/launch_agent.h"

namespace quillory {

std::unique_ptr<LaunchAtLogin> make_launch_at_login(const Config& config) {
    if (config.platform == Platform::macos) {
        return std::make_unique<LaunchAgent>(config.HOME_DIR, config.APP_ID);
    }
    return std::make_unique<AutostartEntry>(config.AUTOSTART_DIR, config.APP_ID,
                                            config.EXECUTABLE_PATH);
}

}  // namespace quillory
