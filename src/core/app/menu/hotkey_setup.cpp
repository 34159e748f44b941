#include "core/app/menu/hotkey_setup.h"

#include <iostream>
#include <utility>

#include "core/app/menu/menu_ids.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

MenuItem entry(std::string id, std::string title, std::function<void()> action) {
    return MenuItem::action_item(std::move(id), std::move(title), std::move(action));
}

MenuItem label(std::string title) {
    MenuItem made;
    made.title = std::move(title);
    return made;
}

}  // namespace

std::vector<MenuItem> hotkey_setup_entries(const HotkeyPaths::Status& status, bool device_reader_on,
                                           const HotkeySetupActions& actions) {
    std::vector<MenuItem> entries;
    if (status.bindings) {
        entries.push_back(entry(menu_id::COPY_BINDINGS, "Copy " + bindings_desktop_name(*status.bindings) + " Bindings",
                                actions.copy_bindings));
    }
    if (status.can_bind_again) entries.push_back(entry(menu_id::BIND_AGAIN, "Bind Shortcuts Again", actions.bind_again));
    if (status.device_reader_offered || device_reader_on) {
        if (!entries.empty()) entries.push_back(MenuItem::separator());
        MenuItem reader = entry(menu_id::DEVICE_READER, "Read the Keyboard Device Directly", actions.toggle_device_reader);
        reader.checkable = true;
        reader.checked = device_reader_on;
        entries.push_back(std::move(reader));
        entries.push_back(label("Reads every key from /dev/input; needs the input group"));
    }
    return entries;
}

HotkeySetup::HotkeySetup(StatusMenu& menu, Services services) : _menu(menu), _services(std::move(services)) {}

bool HotkeySetup::_device_reader_on() const { return _services.get_device_reader && _services.get_device_reader(); }

void HotkeySetup::refresh() {
    MenuItem* submenu = _menu.find(menu_id::HOTKEY_SETUP);
    if (!submenu || !_services.paths) return;
    const HotkeySetupActions actions{[this] { _copy_bindings(); }, [this] { _bind_again(); },
                                     [this] { _toggle_device_reader(); }};
    submenu->children = hotkey_setup_entries(_services.paths->status(), _device_reader_on(), actions);
    submenu->visible = !submenu->children.empty();
    _menu.publish();
}

void HotkeySetup::_copy_bindings() {
    const auto syntax = _services.paths ? _services.paths->status().bindings : std::nullopt;
    if (!syntax) return;
    const std::string hotkey = _services.current_hotkey ? _services.current_hotkey() : "globe";
    const std::string text = compositor_bindings(*syntax, hotkey, _services.program);
    const std::string desktop = bindings_desktop_name(*syntax);
    const std::string where = "Paste them into your " + desktop + " configuration and reload it; then hold " +
                              desktop_key_name(hotkey) + " to dictate.";
    // Where this session's clipboard cannot be written, the lines are shown instead: the user
    // is never told they were copied when they were not.
    const bool copied = _services.paths->status().clipboard_reaches_other_apps &&
                        (_services.clipboard->set_clipboard_content(text),
                         _services.clipboard->get_clipboard_content() == text);
    if (!copied) {
        std::cout << "[Hotkey] Could not copy the " << desktop << " bindings; showing them:\n" << text << std::flush;
        _services.desktop->alert(desktop + " Bindings",
                                 "Quillory could not put them on the clipboard here. Add these lines to your " + desktop +
                                     " configuration and reload it:\n\n" + text);
        return;
    }
    std::cout << "[Hotkey] Copied the " << desktop << " bindings:\n" << text << std::flush;
    _services.desktop->notify({APP_NAME, "Bindings Copied", where});
}

void HotkeySetup::_bind_again() {
    if (!_services.paths) return;
    std::cout << "[Hotkey] Asking the desktop to bind the shortcuts again" << std::endl;
    _services.paths->bind_again();
}

void HotkeySetup::_toggle_device_reader() {
    const bool on = !_device_reader_on();
    if (_services.set_device_reader) _services.set_device_reader(on);
    if (_services.paths) _services.paths->use_device_reader(on);
    if (_services.rebuild_listener) _services.rebuild_listener();
    std::cout << "[Hotkey] Keyboard device reader " << (on ? "on" : "off") << std::endl;
    _services.desktop->notify(
        {APP_NAME, on ? "Reading the Keyboard Device" : "Keyboard Device Reader Off",
         on ? "Quillory now reads the keyboard devices in /dev/input (read-only) to see the hotkey. Your user must be in the input group."
            : "Quillory no longer reads the keyboard devices."});
    refresh();
}

}  // namespace quillory
