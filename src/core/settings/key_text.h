#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The two keys the settings window edits.
enum class KeyKind { groq, google };

// A key as typed or pasted, with white space removed from both ends.
std::string trim_key(std::string_view typed);

// True when a trimmed key can travel in an HTTP header and be stored as typed: no control
// characters and no white space inside it. Such a key is refused before any request.
bool is_usable_key(std::string_view trimmed);

}  // namespace quillory
