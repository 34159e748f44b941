#pragma once

#include <optional>
#include <string>
#include <string_view>

// The system prompts and user messages of the language-model requests, character for
// character (the dashes written "—" are em dashes).
namespace quillory::prompts {

// The cleanup instructions: ten lines joined by line feeds, none at the end.
std::string cleanup_system_prompt();

std::string translation_system_prompt(std::string_view target_language);

// Up to four sentences joined by single spaces; the intent and the style rules only when
// non-empty, inserted verbatim.
std::string respond_system_prompt(std::string_view context, std::string_view style_rules);

// The command is inserted verbatim (a final full stop stays, giving "..").
std::string action_system_prompt(std::string_view command);

// The preset's prompt; no value for a name that is not in the table (exact, case-sensitive).
std::optional<std::string> preset_system_prompt(std::string_view preset);

inline constexpr std::string_view YOUTUBE_SYSTEM_PROMPT =
    "You are given a YouTube video transcript. Follow the user's instruction about this "
    "transcript.";

std::string youtube_user_message(std::string_view instruction, std::string_view transcript);

std::string search_prompt(std::string_view query);

}  // namespace quillory::prompts
