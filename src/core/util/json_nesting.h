#pragma once

#include <cstddef>
#include <string_view>

// JSON from outside (a store file a user may edit, a service's reply) is read only when its
// arrays and objects nest no deeper than MAX_JSON_NESTING: the library's writer and every walk
// over a parsed value recurse once per level, so an unbounded depth would end in a stack
// overflow. Real files and replies stay within a handful of levels.
namespace quillory {

inline constexpr std::size_t MAX_JSON_NESTING = 64;

// Whether the brackets and braces of `text` (those outside strings) nest at most `max_depth`
// deep. One pass, no recursion, no allocation; says nothing about whether `text` is valid.
bool json_nesting_within(std::string_view text, std::size_t max_depth = MAX_JSON_NESTING);

}  // namespace quillory
