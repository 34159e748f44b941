#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The two JSON text forms the stores write. Both are pure ASCII: every character outside
// ASCII becomes a \u escape with four lower-case hex digits (two escapes, one per UTF-16
// surrogate, beyond the Basic Multilingual Plane). Invalid UTF-8 inside a string is written
// as U+FFFD rather than failing the write. Member order is kept (ordered_json). Neither form
// ends with a line break; an empty object or array is written as {} or [].
namespace quillory::json_text {

// Each member or element on its own line, indented by two spaces per level:
// {\n  "a": 1,\n  "b": [\n    true\n  ]\n}
std::string pretty(const nlohmann::ordered_json& value);

// Everything on one line, members separated by ", " and names by ": ": {"a": 1, "b": [true]}
std::string one_line(const nlohmann::ordered_json& value);

}  // namespace quillory::json_text
