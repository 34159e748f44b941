#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/menu/status_menu.h"
#include "core/insertion/text_insertion.h"
#include "core/platform/desktop.h"
#include "core/platform/platform_hotkey_paths.h"
#include "core/ui/menu_model.h"

namespace quillory {

// What the "Hotkey Setup" submenu offers, and what its items do.
struct HotkeySetupActions {
    std::function<void()> copy_bindings;
    std::function<void()> bind_again;
    std::function<void()> toggle_device_reader;
};

// The entries of "Hotkey Setup" for what the hotkey's paths report: ready-made bindings
// where the compositor can run the control commands, asking the desktop again after its
// dialog was declined, and the opt-in keyboard-device reader (also shown while it is on,
// so that it can be turned off). Empty when the desktop needs nothing of the user.
std::vector<MenuItem> hotkey_setup_entries(const HotkeyPaths::Status& status, bool device_reader_on,
                                           const HotkeySetupActions& actions);

// The "Hotkey Setup" submenu of the status menu and its actions. Main thread only.
class HotkeySetup {
public:
    struct Services {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<HotkeyPaths> paths;
        // Where the bindings are copied to.
        std::shared_ptr<TextInsertion> clipboard;
        std::function<bool()> get_device_reader;
        std::function<void(bool)> set_device_reader;
        std::function<std::string()> current_hotkey;
        // Builds the listener of the current hotkey anew, so that it reads what was chosen.
        std::function<void()> rebuild_listener;
        // How the bindings name this program.
        std::string program;
    };

    HotkeySetup(StatusMenu& menu, Services services);

    // Refills the submenu from the paths' current status; shows it only when it has entries.
    void refresh();

    void _copy_bindings();
    void _bind_again();
    void _toggle_device_reader();

private:
    bool _device_reader_on() const;

    StatusMenu& _menu;
    Services _services;
};

}  // namespace quillory
