#pragma once

#include <string>

#include "core/settings/key_text.h"

// The words of the settings window and of its key tests.
namespace quillory::settings_texts {

inline constexpr const char* WINDOW_TITLE = "Quillory Settings";
inline constexpr const char* GROQ_TITLE = "Groq API Key";
inline constexpr const char* GOOGLE_TITLE = "Google API Key";
inline constexpr const char* GROQ_PLACEHOLDER = "gsk_...";
inline constexpr const char* GOOGLE_PLACEHOLDER = "AIza...";
inline constexpr const char* GROQ_CONSOLE_URL = "https://console.groq.com/keys";
inline constexpr const char* GOOGLE_CONSOLE_URL = "https://console.cloud.google.com/apis/credentials";
inline constexpr const char* TEST_BUTTON = "Test";
inline constexpr const char* SAVE_BUTTON = "Save";
inline constexpr const char* CANCEL_BUTTON = "Cancel";
inline constexpr const char* TESTING = "Testing key...";
inline constexpr const char* UNUSABLE_KEY = "This key contains spaces or control characters; paste it again";

std::string hint_line(KeyKind kind);
std::string enter_key_first(KeyKind kind);
std::string key_is_valid(KeyKind kind);
// A reply that is not 200: only 400, 401 and 403 speak about the key itself.
std::string rejected(int status);
std::string connection_error(const std::string& description);

}  // namespace quillory::settings_texts
