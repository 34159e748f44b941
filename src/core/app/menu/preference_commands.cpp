#include "core/app/menu/preference_commands.h"

#include <exception>
#include <iostream>

#include "core/app/menu/menu_ids.h"
#include "core/util/text.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";
constexpr std::size_t STYLE_RULES_MAX_CHARS = 500;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

PreferenceCommands::PreferenceCommands(StatusMenu& menu, Services services)
    : _menu(menu), _services(std::move(services)) {
    if (!_services.dialogs) _services.dialogs = std::make_shared<NullMenuDialogs>();
}

void PreferenceCommands::_notify(const std::string& subtitle, const std::string& message) {
    _services.desktop->notify({APP_NAME, subtitle, message});
}

bool PreferenceCommands::launch_at_login_enabled() const {
    if (!_services.launch_at_login) return false;
    try {
        return _services.launch_at_login->is_launch_at_login_enabled();
    } catch (const std::exception& e) {
        std::cout << "[LaunchAtLogin] Could not read the setting: " << e.what() << '\n';
        return false;
    }
}

bool PreferenceCommands::watermark_enabled() const {
    return _services.stores.get_watermark_enabled && _services.stores.get_watermark_enabled();
}

bool PreferenceCommands::tts_enabled() const {
    return _services.stores.get_tts_enabled && _services.stores.get_tts_enabled();
}

void PreferenceCommands::toggle_cleanup() {
    bool enabled = false;
    _services.settings->update([&](SettingsSnapshot& s) {
        s.cleanup_enabled = !s.cleanup_enabled;
        enabled = s.cleanup_enabled;
    });
    _menu.set_checked(menu_id::CLEANUP, enabled);
}

void PreferenceCommands::set_language(const LanguageOption& option) {
    _services.settings->update([&](SettingsSnapshot& s) { s.target_language = option.language; });
    _menu.check_only(menu_id::TRANSLATE, menu_id::language(option.label));
    if (option.language) {
        _notify("Translation", "Translating to " + *option.language);
    } else {
        _notify("Translation", "Translation disabled");
    }
}

void PreferenceCommands::choose_hotkey(const HotkeyOption& option) {
    if (_services.stores.set_hotkey) _services.stores.set_hotkey(option.hotkey);
    // The choice is in force for this run even when the store could not keep it.
    _menu.check_only(menu_id::HOTKEY, menu_id::hotkey(option.hotkey));
}

void PreferenceCommands::toggle_launch_at_login() {
    if (!_services.launch_at_login) return;
    try {
        const bool wanted = !_services.launch_at_login->is_launch_at_login_enabled();
        _services.launch_at_login->set_launch_at_login(wanted);
    } catch (const std::exception& e) {
        std::cout << "[LaunchAtLogin] Could not change the setting: " << e.what() << '\n';
        _services.desktop->alert("Launch at Login", std::string("Could not change Launch at Login: ") + e.what());
    }
    // The check mark shows what the file system holds now, whatever happened.
    _menu.set_checked(menu_id::LAUNCH_AT_LOGIN, launch_at_login_enabled());
}

void PreferenceCommands::toggle_watermark() {
    const auto* item = _menu.find(menu_id::WATERMARK);
    const bool wanted = !(item && item->checked);
    if (_services.stores.set_watermark_enabled) _services.stores.set_watermark_enabled(wanted);
    // Read back: after a failed write the mark shows what the next dictation will use.
    _menu.set_checked(menu_id::WATERMARK, _services.stores.get_watermark_enabled ? watermark_enabled() : wanted);
}

void PreferenceCommands::toggle_tts() {
    const auto* item = _menu.find(menu_id::TTS);
    const bool wanted = !(item && item->checked);
    if (_services.stores.set_tts_enabled) _services.stores.set_tts_enabled(wanted);
    _menu.set_checked(menu_id::TTS, _services.stores.get_tts_enabled ? tts_enabled() : wanted);
}

std::optional<std::pair<std::string, std::string>> PreferenceCommands::show_add_snippet_dialog() {
    const auto typed_trigger = _services.dialogs->ask_snippet_trigger();
    if (!typed_trigger) return std::nullopt;
    const std::string trigger = text::to_lower(text::trim(*typed_trigger));
    if (trigger.empty()) {
        _notify("Invalid Trigger", "Trigger phrase cannot be empty");
        return std::nullopt;
    }
    auto content = _services.dialogs->ask_snippet_content(trigger);
    if (!content) return std::nullopt;
    if (content->empty()) {
        _notify("Invalid Content", "Snippet content cannot be empty");
        return std::nullopt;
    }
    return std::make_pair(trigger, std::move(*content));
}

void PreferenceCommands::_reload_snippets() {
    auto snippets = _services.stores.load_snippets ? _services.stores.load_snippets() : std::vector<Snippet>{};
    _services.settings->update([&](SettingsSnapshot& s) { s.snippets = std::move(snippets); });
    // The submenu is rebuilt by the next drain.
    _services.events->post(ControllerEvent::of(ControllerEvent::Kind::rebuild_snippets));
}

bool PreferenceCommands::_snippet_stored(const std::string& snippet_id) const {
    for (const auto& snippet : _services.settings->current()->snippets) {
        if (snippet.id == snippet_id) return true;
    }
    return false;
}

void PreferenceCommands::add_snippet() {
    const auto snippet = show_add_snippet_dialog();
    if (!snippet) return;
    const auto& [trigger, content] = *snippet;
    std::string snippet_id;
    if (_services.stores.save_snippet) snippet_id = _services.stores.save_snippet(trigger, content);
    _reload_snippets();
    // Announced only when the store really holds it.
    if (!snippet_id.empty() && _snippet_stored(snippet_id)) {
        _notify("Snippet Created", "Say " + quoted(trigger) + " to paste your snippet");
    } else {
        _notify("Snippet Not Saved", "Could not save the snippet " + quoted(trigger));
    }
}

void PreferenceCommands::delete_snippet(const std::string& snippet_id, const std::string& trigger_phrase) {
    if (!_services.dialogs->confirm_snippet_deletion(trigger_phrase)) return;
    if (_services.stores.delete_snippet) _services.stores.delete_snippet(snippet_id);
    _reload_snippets();
    if (_snippet_stored(snippet_id)) {
        _notify("Snippet Not Deleted", "Could not remove " + quoted(trigger_phrase));
    } else {
        _notify("Snippet Deleted", quoted(trigger_phrase) + " removed");
    }
}

void PreferenceCommands::open_style_rules_window() {
    const std::string rules = _services.stores.get_style_rules ? _services.stores.get_style_rules() : std::string();
    auto set_rules = _services.stores.set_style_rules;
    _services.dialogs->open_style_rules_window(rules, [set_rules](const std::string& text) {
        if (set_rules) set_rules(text::cut(text, STYLE_RULES_MAX_CHARS));
    });
}

void PreferenceCommands::open_notification_settings() {
    if (_services.system->open_notification_settings()) return;
    _services.desktop->alert("Turn On Notifications",
                             "Quillory could not open the notification settings of this desktop. Open your system "
                             "settings, go to Notifications and allow them for Quillory.");
}

}  // namespace quillory
