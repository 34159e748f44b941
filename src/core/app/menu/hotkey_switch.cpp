#include "core/app/menu/hotkey_switch.h"

#include <iostream>
#include <utility>

#include "core/app/menu/menu_ids.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

}  // namespace

HotkeySwitch::HotkeySwitch(StatusMenu& menu, PreferenceCommands& commands, std::shared_ptr<KeyListener> listener,
                           const std::string& saved_hotkey, Services services)
    : _menu(menu),
      _commands(commands),
      _services(std::move(services)),
      _listener(std::move(listener)),
      _hotkey(saved_hotkey),
      _hint(hotkey_label(saved_hotkey, _services.wording)) {}

void HotkeySwitch::start_listener() {
    if (_listener_started || !_listener) return;
    _listener->start();
    _listener_started = true;
}

void HotkeySwitch::reset_listener_state() {
    if (_listener) _listener->reset_state();
}

void HotkeySwitch::set_bound_trigger(const std::optional<std::string>& trigger) {
    _hint = trigger ? *trigger : hotkey_label(_hotkey, _services.wording);
    _menu.set_title(menu_id::RECORD, idle_record_title(_hint));
}

void HotkeySwitch::rebuild_listener() {
    if (!_services.create_listener) return;
    if (_services.stop_current_recording) _services.stop_current_recording();
    _replace_listener(_hotkey);
}

void HotkeySwitch::_replace_listener(const std::string& hotkey) {
    if (_listener) _listener->stop();
    _listener_started = false;
    _services.clock->sleep_for(LISTENER_SWITCH_PAUSE);
    _listener = _services.create_listener(hotkey);
    start_listener();
}

void HotkeySwitch::_set_hotkey(const HotkeyOption& option) {
    if (_services.stop_current_recording) _services.stop_current_recording();
    _commands.choose_hotkey(option);
    _hotkey = option.hotkey;
    _hint = hotkey_label(option.hotkey, _services.wording);
    _menu.set_title(menu_id::RECORD, idle_record_title(_hint));
    if (_services.create_listener) {
        _replace_listener(option.hotkey);
        std::cout << "[Hotkey] Switched to: " << option.hotkey << '\n';
    }
    _services.desktop->notify({APP_NAME, "Hotkey Changed", "Recording hotkey set to " + option.label});
}

}  // namespace quillory
