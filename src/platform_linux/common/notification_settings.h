#pragma once

#include <string>
#include <vector>

namespace quillory {

// The commands that open the notification settings of the desktops named in
// XDG_CURRENT_DESKTOP (a colon-separated list, matched ignoring case), in that order;
// empty for a desktop whose settings are not known.
std::vector<std::vector<std::string>> notification_settings_commands(const std::string& current_desktop);

}  // namespace quillory
