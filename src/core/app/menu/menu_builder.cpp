#include "core/app/menu/menu_builder.h"

#include "core/app/menu/menu_ids.h"
#include "core/app/menu/microphone_menu.h"
#include "core/util/text.h"

namespace quillory {
namespace {

constexpr std::size_t SNIPPET_PREVIEW_CHARS = 30;

// An item that calls `action` when chosen, or a label when `action` is empty.
template <typename F>
MenuItem item(std::string id, std::string title, F action) {
    MenuItem made;
    made.id = std::move(id);
    made.title = std::move(title);
    if (action) made.action = std::move(action);
    return made;
}

MenuItem label(std::string title) {
    MenuItem made;
    made.title = std::move(title);
    return made;
}

MenuItem checkable(std::string id, std::string title, bool checked, std::function<void()> action) {
    MenuItem made = item(std::move(id), std::move(title), std::move(action));
    made.checkable = true;
    made.checked = checked;
    return made;
}

MenuItem submenu(std::string id, std::string title, std::vector<MenuItem> children) {
    MenuItem made;
    made.kind = MenuItem::Kind::submenu;
    made.id = std::move(id);
    made.title = std::move(title);
    made.children = std::move(children);
    return made;
}

// Binds an argument to an action that takes one; empty stays empty.
template <typename F, typename... Args>
std::function<void()> bind(const F& action, Args... args) {
    if (!action) return {};
    return [action, args...] { action(args...); };
}

MenuItem ai_commands_menu(const MenuState& state, const MenuActions& actions) {
    std::vector<MenuItem> children;
    const std::pair<const char*, const char*> presets[] = {
        {"grammar", "Fix Grammar"}, {"professional", "Make Professional"}, {"casual", "Make Casual"}, {"summarize", "Summarize"}};
    for (const auto& [preset, title] : presets) {
        children.push_back(item(menu_id::ai_command(preset), title, bind(actions.run_preset, std::string(preset))));
    }
    children.push_back(item(menu_id::ai_command("respond"), "Respond to This", actions.run_respond));
    children.push_back(item(menu_id::ai_command("youtube"), "YouTube Summary", actions.run_youtube_summary));
    children.push_back(item(menu_id::ai_command("read_aloud"), "Read Aloud", actions.run_read_aloud));
    if (actions.add_selection_to_vocabulary) {
        children.push_back(item(menu_id::ADD_TO_VOCABULARY, "Add Selection to Vocabulary", actions.add_selection_to_vocabulary));
    }
    children.push_back(MenuItem::separator());
    children.push_back(label(state.wording.voice_command_title));
    return submenu(menu_id::AI_COMMANDS, "AI Commands", std::move(children));
}

MenuItem translate_menu(const MenuState& state, const MenuActions& actions) {
    std::vector<MenuItem> children;
    for (const auto& option : language_options()) {
        children.push_back(checkable(menu_id::language(option.label), option.label,
                                     option.language == state.target_language, bind(actions.set_language, option)));
    }
    return submenu(menu_id::TRANSLATE, "Translate To", std::move(children));
}

MenuItem hotkey_menu(const MenuState& state, const MenuActions& actions) {
    std::vector<MenuItem> children;
    for (const auto& option : hotkey_options(state.wording)) {
        children.push_back(checkable(menu_id::hotkey(option.hotkey), option.label, option.hotkey == state.saved_hotkey,
                                     bind(actions.set_hotkey, option)));
    }
    return submenu(menu_id::HOTKEY, "Recording Hotkey", std::move(children));
}

MenuItem settings_menu(const MenuState& state, const MenuActions& actions) {
    std::vector<MenuItem> children;
    children.push_back(translate_menu(state, actions));
    children.push_back(submenu(menu_id::SNIPPETS, "Snippets", snippet_menu_entries(state.snippets, actions)));
    children.push_back(hotkey_menu(state, actions));
    if (state.hotkey_setup) {
        // Filled and shown by the hotkey set-up once the platform says what this desktop needs.
        MenuItem setup = submenu(menu_id::HOTKEY_SETUP, "Hotkey Setup", {});
        setup.visible = false;
        children.push_back(std::move(setup));
    }
    children.push_back(microphone_menu(state.microphone_mode, actions.set_microphone_mode));
    children.push_back(checkable(menu_id::LAUNCH_AT_LOGIN, "Launch at Login", state.launch_at_login,
                                 actions.toggle_launch_at_login));
    children.push_back(checkable(menu_id::WATERMARK, "Built with my voice \u2726", state.watermark_enabled,
                                 actions.toggle_watermark));
    children.push_back(checkable(menu_id::TTS, "Speak AI Responses", state.tts_enabled, actions.toggle_tts));
    children.push_back(item(menu_id::STYLE_RULES, "Response Style Rules...", actions.open_style_rules_window));
    if (actions.open_vocabulary_window) {
        children.push_back(item(menu_id::VOCABULARY, "Vocabulary...", actions.open_vocabulary_window));
    }
    children.push_back(item(menu_id::NOTIFICATIONS, "Turn On Notifications", actions.open_notification_settings));
    return submenu(menu_id::SETTINGS, "Settings", std::move(children));
}

}  // namespace

const std::vector<LanguageOption>& language_options() {
    static const std::vector<LanguageOption> options{
        {"Off", std::nullopt},        {"English", "English"}, {"Spanish", "Spanish"},
        {"French", "French"},         {"German", "German"},   {"Portuguese", "Portuguese"},
        {"Chinese", "Chinese"},       {"Japanese", "Japanese"}, {"Korean", "Korean"},
    };
    return options;
}

std::vector<HotkeyOption> hotkey_options(const KeyWording& wording) {
    return {{wording.globe_choice_title, "globe"}, {"Windows Keyboard (Right Alt)", "alt_r"}};
}

std::string idle_record_title(const std::string& hotkey_hint) { return "Start Recording  (" + hotkey_hint + ")"; }

std::string snippet_preview_title(const std::string& content) {
    return "Pastes: " + text::preview(content, SNIPPET_PREVIEW_CHARS);
}

std::vector<MenuItem> snippet_menu_entries(const std::vector<Snippet>& snippets, const MenuActions& actions) {
    std::vector<MenuItem> entries;
    entries.push_back(item(menu_id::ADD_SNIPPET, "Add Snippet...", actions.add_snippet));
    entries.push_back(MenuItem::separator());
    if (snippets.empty()) {
        entries.push_back(label("No snippets yet"));
        return entries;
    }
    for (const auto& snippet : snippets) {
        std::vector<MenuItem> children;
        children.push_back(label(snippet_preview_title(snippet.content)));
        children.push_back(MenuItem::separator());
        children.push_back(item("", "Delete", bind(actions.delete_snippet, snippet.id, snippet.trigger_phrase)));
        entries.push_back(submenu(menu_id::snippet(snippet.id), "\"" + snippet.trigger_phrase + "\"", std::move(children)));
    }
    return entries;
}

MenuModel build_status_menu(const MenuState& state, const MenuActions& actions) {
    MenuModel menu;
    auto& items = menu.items;
    if (!state.has_accessibility) {
        items.push_back(item(menu_id::SETUP, state.wording.permission_item, actions.open_accessibility_settings));
        MenuItem separator = MenuItem::separator();
        separator.id = menu_id::SETUP_SEPARATOR;
        items.push_back(std::move(separator));
    }
    items.push_back(item(menu_id::RECORD, idle_record_title(state.hotkey_hint), actions.toggle_recording));
    if (actions.paste_last_transcript) {
        items.push_back(item(menu_id::PASTE_LAST_TRANSCRIPT, "Paste Last Transcript", actions.paste_last_transcript));
    }
    if (actions.retry_last_dictation) {
        items.push_back(item(menu_id::RETRY_LAST_DICTATION, "Retry Last Dictation", actions.retry_last_dictation));
    }
    if (actions.open_history) items.push_back(item(menu_id::HISTORY, "History...", actions.open_history));
    if (actions.toggle_keep_history) {
        items.push_back(checkable(menu_id::KEEP_HISTORY, "Keep History", state.keep_history, actions.toggle_keep_history));
    }
    items.push_back(MenuItem::separator());
    items.push_back(checkable(menu_id::CLEANUP, "AI Cleanup", state.cleanup_enabled, actions.toggle_cleanup));
    items.push_back(ai_commands_menu(state, actions));
    items.push_back(settings_menu(state, actions));
    items.push_back(MenuItem::separator());
    items.push_back(item(menu_id::UPDATE, "Check for Updates", actions.on_update_clicked));
    items.push_back(MenuItem::separator());
    items.push_back(item(menu_id::API_KEYS, "API Keys...", actions.open_settings));
    items.push_back(MenuItem::quit_item());
    return menu;
}

}  // namespace quillory
