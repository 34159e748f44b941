#pragma once

#include <string_view>

// The cloud models every request names, in one place. Each can be replaced without a
// rebuild through an optional member of preferences.json (the *_MEMBER names below), so a
// user whose account no longer offers a model can switch to another.
namespace quillory {

inline constexpr std::string_view TRANSCRIPTION_MODEL = "whisper-large-v3";
// Cleanup, custom actions and presets.
inline constexpr std::string_view FAST_CHAT_MODEL = "llama-3.1-8b-instant";
// Translation, drafted replies and video summaries.
inline constexpr std::string_view LARGE_CHAT_MODEL = "llama-3.3-70b-versatile";
inline constexpr std::string_view SEARCH_MODEL = "gemini-2.5-flash-lite";

inline constexpr std::string_view TRANSCRIPTION_MODEL_MEMBER = "transcription_model";
inline constexpr std::string_view FAST_CHAT_MODEL_MEMBER = "fast_chat_model";
inline constexpr std::string_view LARGE_CHAT_MODEL_MEMBER = "large_chat_model";
inline constexpr std::string_view SEARCH_MODEL_MEMBER = "search_model";

}  // namespace quillory
