/*
 * Maps the desktop names in a colon-separated list to the commands that open their notification
 * settings. Each name is upper-cased and looked up in a fixed table, and the matches are gathered
 * in the order of the list.
 */
#include "platform_linux/common/notification_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string_view>

namespace quillory {
namespace {

struct KnownDesktop {
    std::string_view name;  // upper case, as XDG_CURRENT_DESKTOP spells it
    std::vector<std::string> command;
};

const std::array<KnownDesktop, 7>& known_desktops() {
    static const std::array<KnownDesktop, 7> desktops{{
        {"GNOME", {"gnome-control-center", "notifications"}},
        {"UNITY", {"gnome-control-center", "notifications"}},
        {"BUDGIE", {"gnome-control-center", "notifications"}},
        {"KDE", {"systemsettings", "kcm_notifications"}},
        {"XFCE", {"xfce4-notifyd-config"}},
        {"X-CINNAMON", {"cinnamon-settings", "notifications"}},
        {"MATE", {"mate-notification-properties"}},
    }};
    return desktops;
}

std::string upper(std::string text) {
    // Taking `unsigned char` matters: `toupper` is undefined for negative values, which a plain
    // `char` can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

std::vector<std::vector<std::string>> notification_settings_commands(const std::string& current_desktop) {
    std::vector<std::vector<std::string>> commands;
    std::istringstream names(current_desktop);
    // An empty list yields no names and so no commands.
    for (std::string name; std::getline(names, name, ':');) {
        const std::string wanted = upper(name);
        for (const auto& desktop : known_desktops()) {
            // Several desktops share one command, so it is added only once: "Budgie:GNOME" matches
            // two rows but gives a single `gnome-control-center` entry. Unknown names, such as
            // "ubuntu" in "ubuntu:GNOME", add nothing.
            if (desktop.name == wanted &&
                std::find(commands.begin(), commands.end(), desktop.command) == commands.end()) {
                commands.push_back(desktop.command);
            }
        }
    }
    return commands;
}

}  // namespace quillory
