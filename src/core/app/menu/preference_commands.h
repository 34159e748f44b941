#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/app/app_dependencies.h"
#include "core/app/event_queue.h"
#include "core/app/menu/menu_builder.h"
#include "core/app/menu/status_menu.h"
#include "core/app/shared_settings.h"

namespace quillory {

// The menu's preference commands and snippet actions: each changes one setting, shows the
// new state in the menu and tells the user. Main thread only.
class PreferenceCommands {
public:
    struct Services {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<SystemServices> system;
        StoreHooks stores;
        std::shared_ptr<SharedSettings> settings;
        std::shared_ptr<EventQueue> events;
        std::shared_ptr<MenuDialogs> dialogs;
        std::shared_ptr<LaunchAtLogin> launch_at_login;
    };

    PreferenceCommands(StatusMenu& menu, Services services);

    // The values the menu starts with.
    bool launch_at_login_enabled() const;
    bool watermark_enabled() const;
    bool tts_enabled() const;

    void toggle_cleanup();
    void set_language(const LanguageOption& option);
    // Saves the hotkey and checks its item; the listener switch is the controller's.
    void choose_hotkey(const HotkeyOption& option);
    void toggle_launch_at_login();
    void toggle_watermark();
    void toggle_tts();
    void add_snippet();
    void delete_snippet(const std::string& snippet_id, const std::string& trigger_phrase);
    void open_style_rules_window();
    void open_notification_settings();

    // The add-snippet prompts: (trigger, content) with the trigger trimmed and lower-cased
    // and the content as typed, or nullopt when cancelled or rejected (the user is told).
    std::optional<std::pair<std::string, std::string>> show_add_snippet_dialog();

private:
    void _reload_snippets();
    bool _snippet_stored(const std::string& snippet_id) const;
    void _notify(const std::string& subtitle, const std::string& message);

    StatusMenu& _menu;
    Services _services;
};

}  // namespace quillory
