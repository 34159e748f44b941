#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text decisions of voice commands, kept apart from their I/O: which action a spoken
// command asks for, and what is left of it for the action (the video instruction, the
// reply's intent, the search words). Word boundaries follow Unicode rules, so a letter
// such as "é" next to a keyword keeps it from matching.
namespace quillory {

inline constexpr std::string_view FRIENDLY_INSTRUCTION =
    "Make this text friendlier for business communication. Soften the tone while keeping the same "
    "meaning. Remove abrupt punctuation. Don't add emojis. Output only the improved text.";
inline constexpr std::string_view DEFAULT_VIDEO_INSTRUCTION = "Summarize this video and extract the key points.";

// The action a spoken command names ("youtube", "undo", "paste", "copy", "summarize",
// "read_aloud", "web_search", "respond", "grammar", "professional", "casual",
// "add_to_vocabulary"), from the
// first keyword found in the lower-cased, trimmed command; nullopt when none is.
std::optional<std::string> _detect_preset(std::string_view command);

// Each clean-up below takes the command as it was transcribed, not lower-cased.

// The command without the word "youtube", trimmed; the default instruction when nothing is left.
std::string youtube_instruction(std::string_view command);

// What the user said the reply should do: the command without "respond"/"reply" and
// "to this", trimmed of white space, then of spaces, full stops and commas.
std::string reply_context(std::string_view command);

// The search words: the command without the search phrases ("search", "look up",
// "what is", "who's", ...), trimmed of white space, then of question marks, commas and
// full stops.
std::string search_query(std::string_view command);

// "'{command}' not recognized", the command cut to 30 characters plus "..." when longer.
std::string unknown_command_message(std::string_view command);

// A preset's name as a menu notification shows it: "grammar" -> "Grammar".
std::string preset_title(std::string_view preset);

}  // namespace quillory
