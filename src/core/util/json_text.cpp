#include "core/util/json_text.h"

namespace quillory::json_text {
namespace {

using nlohmann::ordered_json;

constexpr int kNoIndent = -1;
constexpr char kIndentChar = ' ';
constexpr bool kEnsureAscii = true;

std::string scalar(const ordered_json& value) {
    return value.dump(kNoIndent, kIndentChar, kEnsureAscii, ordered_json::error_handler_t::replace);
}

void append_one_line(const ordered_json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += scalar(ordered_json(name));
            out += ": ";
            append_one_line(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ", ";
            first = false;
            append_one_line(element, out);
        }
        out += ']';
    } else {
        out += scalar(value);
    }
}

}  // namespace

std::string pretty(const ordered_json& value) {
    constexpr int kIndent = 2;
    return value.dump(kIndent, kIndentChar, kEnsureAscii, ordered_json::error_handler_t::replace);
}

std::string one_line(const ordered_json& value) {
    std::string out;
    append_one_line(value, out);
    return out;
}

}  // namespace quillory::json_text
