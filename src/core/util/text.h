#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode-aware text helpers. Every length here counts code points of UTF-8 text, never
// bytes, so a cut never splits a character. Invalid UTF-8 is handled without crashing
// (each invalid byte counts as one character and is kept).
namespace quillory::text {

std::size_t code_point_count(std::string_view utf8);

// The first `max_chars` code points of `utf8`.
std::string cut(std::string_view utf8, std::size_t max_chars);

// The first `max_chars` code points followed by "..." when the text is longer,
// otherwise the text unchanged (notification previews use 50).
std::string preview(std::string_view utf8, std::size_t max_chars = 50);

// Full Unicode lower-casing ("ÆØÅ" -> "æøå").
std::string to_lower(std::string_view utf8);

// Strips Unicode white space (including no-break and ideographic spaces) at both ends.
std::string trim(std::string_view utf8);

}  // namespace quillory::text
