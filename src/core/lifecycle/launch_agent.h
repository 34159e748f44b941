#pragma once

#include <filesystem>
#include <string>

#include "core/lifecycle/launch_at_login.h"

namespace quillory {

// A per-user launchd agent that runs `open -a Quillory` at login:
// ~/Library/LaunchAgents/<label>.plist. The setting is on exactly when that file exists.
// Nothing here talks to launchd; a change takes effect at the next login.
class LaunchAgent : public LaunchAtLogin {
public:
    // `home` is the user's home folder; `label` the application's reverse-domain identifier.
    LaunchAgent(const std::filesystem::path& home, const std::string& label);

    bool is_launch_at_login_enabled() const override;
    void set_launch_at_login(bool enabled) override;

    // The property-list text for `label`, byte for byte.
    static std::string plist_content(const std::string& label);

    const std::filesystem::path PLIST_PATH;
    const std::string PLIST_CONTENT;
};

}  // namespace quillory
