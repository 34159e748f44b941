#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/menu/key_wording.h"
#include "core/audio/microphone_mode.h"
#include "core/stores/snippet.h"
#include "core/ui/menu_model.h"

namespace quillory {

// A "Translate To" choice: its title and the language passed to translation (none: "Off").
struct LanguageOption {
    std::string label;
    std::optional<std::string> language;
};
// The nine translation targets in menu order.
const std::vector<LanguageOption>& language_options();

// A "Recording Hotkey" choice: its title and the hotkey name it saves.
struct HotkeyOption {
    std::string label;
    std::string hotkey;
};
// The two hotkey choices, titled in the platform's words.
std::vector<HotkeyOption> hotkey_options(const KeyWording& wording);

// What the menu shows when it is built.
struct MenuState {
    bool has_accessibility = true;
    std::string hotkey_hint;             // label of the saved hotkey
    std::string saved_hotkey;            // its name, for the check mark
    bool cleanup_enabled = true;
    std::optional<std::string> target_language;
    bool launch_at_login = false;
    bool watermark_enabled = false;
    bool tts_enabled = false;
    std::vector<Snippet> snippets;
    MicrophoneMode microphone_mode = DEFAULT_MICROPHONE_MODE;
    bool keep_history = false;
    // A hidden "Hotkey Setup" submenu after "Recording Hotkey", for the platform's hotkey paths.
    bool hotkey_setup = false;
    KeyWording wording = KeyWording::for_platform(Platform::macos);
};

// What each item does. Every action runs on the main thread when its item is chosen.
struct MenuActions {
    std::function<void()> open_accessibility_settings;
    std::function<void()> toggle_recording;
    // The recovery items below the recording item; absent: not shown.
    std::function<void()> paste_last_transcript;
    std::function<void()> retry_last_dictation;
    // "History..." and "Keep History"; absent: not shown.
    std::function<void()> open_history;
    std::function<void()> toggle_keep_history;
    std::function<void()> toggle_cleanup;
    std::function<void(const std::string& preset)> run_preset;
    std::function<void()> run_respond;
    std::function<void()> run_youtube_summary;
    std::function<void()> run_read_aloud;
    // The two vocabulary items; absent: not shown.
    std::function<void()> add_selection_to_vocabulary;
    std::function<void()> open_vocabulary_window;
    std::function<void(const LanguageOption&)> set_language;
    std::function<void()> add_snippet;
    std::function<void(const std::string& snippet_id, const std::string& trigger_phrase)> delete_snippet;
    std::function<void(const HotkeyOption&)> set_hotkey;
    std::function<void(MicrophoneMode)> set_microphone_mode;
    std::function<void()> toggle_launch_at_login;
    std::function<void()> toggle_watermark;
    std::function<void()> toggle_tts;
    std::function<void()> open_style_rules_window;
    std::function<void()> open_notification_settings;
    std::function<void()> on_update_clicked;
    std::function<void()> open_settings;
};

// The title of the recording item while idle.
std::string idle_record_title(const std::string& hotkey_hint);

// The whole status menu, top to bottom, with its check marks.
MenuModel build_status_menu(const MenuState& state, const MenuActions& actions);

// The entries of the "Snippets" submenu for `snippets` in stored order.
std::vector<MenuItem> snippet_menu_entries(const std::vector<Snippet>& snippets, const MenuActions& actions);

// "Pastes: " and the first 30 characters of `content`, with "..." when it is longer.
std::string snippet_preview_title(const std::string& content);

}  // namespace quillory
