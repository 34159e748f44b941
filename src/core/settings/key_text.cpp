#include "core/settings/key_text.h"

#include <algorithm>

namespace quillory {
namespace {

// ASCII white space plus the Unicode spaces a paste may carry (no-break, thin, ideographic...).
constexpr std::string_view UNICODE_SPACES[] = {
    "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    "\u200B", "\uFEFF"};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the white-space character at the start of `text`, 0 when it starts with none.
std::size_t space_at_front(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii_space(text.front())) return 1;
    for (const std::string_view space : UNICODE_SPACES) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t space_at_back(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii_space(text.back())) return 1;
    for (const std::string_view space : UNICODE_SPACES) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string trim_key(std::string_view typed) {
    while (const std::size_t n = space_at_front(typed)) typed.remove_prefix(n);
    while (const std::size_t n = space_at_back(typed)) typed.remove_suffix(n);
    return std::string(typed);
}

bool is_usable_key(std::string_view trimmed) {
    if (std::any_of(trimmed.begin(), trimmed.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
        return false;
    }
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (space_at_front(trimmed.substr(i)) != 0) return false;
    }
    // C1 controls (U+0080..U+009F) arrive as 0xC2 0x80..0x9F in UTF-8.
    for (std::size_t i = 0; i + 1 < trimmed.size(); ++i) {
        const auto lead = static_cast<unsigned char>(trimmed[i]);
        const auto next = static_cast<unsigned char>(trimmed[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return false;
    }
    return true;
}

}  // namespace quillory
