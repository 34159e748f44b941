#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// JSON text as the services send and read it.
namespace quillory {

// Compact JSON with members in insertion order. Text that is not valid UTF-8 (a selection
// holding stray bytes) is sent with U+FFFD in place of the bad bytes instead of failing.
std::string to_request_text(const nlohmann::ordered_json& body);

// Parses a reply body; a body that is not JSON, or nests deeper than MAX_JSON_NESTING, raises
// MalformedReplyError naming `service`.
nlohmann::json parse_reply(const std::string& body, std::string_view service);

// One step of a path through a reply: a member name or an array index.
using JsonStep = std::variant<std::string_view, std::size_t>;

// The value at `path`, or null when any step is missing or of the wrong kind (a member of
// something that is not an object, an index into something that is not an array).
const nlohmann::json* find_in_reply(const nlohmann::json& root,
                                    std::initializer_list<JsonStep> path);

}  // namespace quillory
