/*
 * Writes request JSON, parses reply bodies and looks up values inside them. A reply passes through
 * parse_reply first, where a body that cannot be read becomes an exception; find_in_reply then
 * reports a missing value as a null pointer, so its caller decides what that means.
 */
#include "core/services/service_json.h"

#include "core/services/service_result.h"
#include "core/util/json_nesting.h"

namespace quillory {

std::string to_request_text(const nlohmann::ordered_json& body) {
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::json parse_reply(const std::string& body, std::string_view service) {
    // Checked on the raw text, before the parser builds any value from it.
    if (!json_nesting_within(body)) {
        throw MalformedReplyError("The reply from " + std::string(service) + " is not JSON: it nests deeper than " +
                                  std::to_string(MAX_JSON_NESTING) + " levels");
    }
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        // Not only syntax: a number too large for a double ("1E99999") fails as out_of_range.
        throw MalformedReplyError("The reply from " + std::string(service) +
                                  " is not JSON: " + e.what());
    }
}

const nlohmann::json* find_in_reply(const nlohmann::json& root,
                                    std::initializer_list<JsonStep> path) {
    const nlohmann::json* current = &root;
    for (const JsonStep& step : path) {
        if (const auto* name = std::get_if<std::string_view>(&step)) {
            // The kind is checked before each lookup, so a reply of unexpected shape ends in null
            // and not in an exception.
            if (!current->is_object()) {
                return nullptr;
            }
            const auto found = current->find(*name);
            if (found == current->end()) {
                return nullptr;
            }
            current = &*found;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (!current->is_array() || index >= current->size()) {
                return nullptr;
            }
            current = &(*current)[index];
        }
    }
    // Points into `root`, which must outlive it. An empty path gives `root` itself, and a JSON
    // null that was found is still a non-null pointer.
    return current;
}

}  // namespace quillory
