#include "core/updates/version.h"

#include <algorithm>

#include "core/updates/update_error.h"

namespace quillory {
namespace {

constexpr std::size_t MAX_PARTS = 4;
constexpr std::size_t MAX_DIGITS = 9;  // fits an unsigned 32-bit number

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view text) {
    constexpr std::size_t SHOWN = 40;  // a long hostile value is not repeated in full
    std::string shown(text.substr(0, SHOWN));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return "\"" + shown + (text.size() > SHOWN ? "...\"" : "\"");
}

}  // namespace

ReleaseVersion _parse_version(std::string_view version_str) {
    const std::string_view text = trimmed(version_str);
    auto invalid = [&] { return UpdateError("not a version number: " + quoted(version_str)); };
    ReleaseVersion version;
    version.text = std::string(text);
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, stop - start);
        if (part.empty() || part.size() > MAX_DIGITS || version.parts.size() == MAX_PARTS) throw invalid();
        std::uint32_t value = 0;
        for (char c : part) {
            if (!is_digit(c)) throw invalid();
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        version.parts.push_back(value);
        if (stop == text.size()) break;
        start = stop + 1;
    }
    return version;
}

}  // namespace quillory
