#include "core/services/cleanup_text.h"

#include "core/util/regex.h"
#include "core/util/text.h"

#include <array>

namespace quillory::cleanup {
namespace {

// Applied in this order; each removes every match.
const std::array<Regex, 5>& filler_expressions() {
    static const std::array<Regex, 5> expressions{
        Regex(R"(\b(um+|uh+|er+|ah+)\b)", Regex::Case::insensitive),
        Regex(R"(\b(you know)\b)", Regex::Case::insensitive),
        Regex(R"(\b(I mean)\b)", Regex::Case::insensitive),
        Regex(R"(\blike\s*,)", Regex::Case::insensitive),
        Regex(R"(,?\s*\blike\b\s*,)", Regex::Case::insensitive),
    };
    return expressions;
}

const Regex& white_space_run() {
    static const Regex expression(R"(\s+)");
    return expression;
}

std::string strip_both_ends(std::string_view text, char quote) {
    const auto first = text.find_first_not_of(quote);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(quote);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool is_too_short(std::string_view text) {
    return text::code_point_count(text::trim(text)) < 3;
}

std::string remove_fillers(std::string_view text) {
    std::string result(text);
    for (const Regex& filler : filler_expressions()) {
        result = filler.replace_all(result, "");
    }
    return text::trim(white_space_run().replace_all(result, " "));
}

std::string unwrap_answer(std::string_view answer) {
    return strip_both_ends(strip_both_ends(text::trim(answer), '"'), '\'');
}

}  // namespace quillory::cleanup
