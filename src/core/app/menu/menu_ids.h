#pragma once

#include <string>

// Stable ids of the status menu's items, for finding an item whose title changes.
// Items are looked up by id at the moment of use; nobody keeps a pointer into the menu.
namespace quillory::menu_id {

inline constexpr const char* SETUP = "setup";
inline constexpr const char* SETUP_SEPARATOR = "setup_separator";
inline constexpr const char* RECORD = "record";
inline constexpr const char* PASTE_LAST_TRANSCRIPT = "paste_last_transcript";
inline constexpr const char* RETRY_LAST_DICTATION = "retry_last_dictation";
inline constexpr const char* HISTORY = "history";
inline constexpr const char* KEEP_HISTORY = "keep_history";
inline constexpr const char* CLEANUP = "cleanup";
inline constexpr const char* AI_COMMANDS = "ai_commands";
inline constexpr const char* SETTINGS = "settings";
inline constexpr const char* TRANSLATE = "translate";
inline constexpr const char* SNIPPETS = "snippets";
inline constexpr const char* ADD_SNIPPET = "snippet_add";
inline constexpr const char* HOTKEY = "hotkey";
inline constexpr const char* MICROPHONE = "microphone";
inline constexpr const char* HOTKEY_SETUP = "hotkey_setup";
inline constexpr const char* COPY_BINDINGS = "copy_bindings";
inline constexpr const char* BIND_AGAIN = "bind_again";
inline constexpr const char* DEVICE_READER = "device_reader";
inline constexpr const char* LAUNCH_AT_LOGIN = "launch_at_login";
inline constexpr const char* WATERMARK = "watermark";
inline constexpr const char* TTS = "tts";
inline constexpr const char* STYLE_RULES = "style_rules";
inline constexpr const char* VOCABULARY = "vocabulary";
inline constexpr const char* ADD_TO_VOCABULARY = "vocabulary_add_selection";
inline constexpr const char* NOTIFICATIONS = "notifications";
inline constexpr const char* UPDATE = "update";
inline constexpr const char* API_KEYS = "api_keys";

// One "Translate To" item per language ("Off" for none).
inline std::string language(const std::string& label) { return "language:" + label; }
// One "Recording Hotkey" item per hotkey name.
inline std::string hotkey(const std::string& name) { return "hotkey:" + name; }
// One "Microphone" item per mode ("keep_ready", ...).
inline std::string microphone_mode(const std::string& name) { return "microphone:" + name; }
// One item per AI command ("grammar", "respond", ...).
inline std::string ai_command(const std::string& name) { return "ai:" + name; }
// The submenu of one stored snippet.
inline std::string snippet(const std::string& snippet_id) { return "snippet:" + snippet_id; }

}  // namespace quillory::menu_id
