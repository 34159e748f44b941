#include "core/services/timedtext.h"

#include "core/util/decimal_number.h"
#include "core/util/regex.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace quillory {
namespace {

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point == 0 || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        code_point = 0xFFFD;
    }
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The replacement of one reference body (between "&" and ";"), or no value if unknown.
std::optional<std::string> resolve(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> NAMED{{
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
        {"nbsp", "\u00A0"},
    }};
    for (const auto& [entity, replacement] : NAMED) {
        if (name == entity) {
            return std::string(replacement);
        }
    }
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    const bool hexadecimal = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hexadecimal ? 2 : 1);
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t code_point = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                              code_point, hexadecimal ? 16 : 10);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    std::string out;
    append_utf8(out, code_point);
    return out;
}

double attribute_seconds(std::string_view attributes, const Regex& expression) {
    const auto match = expression.first_match(attributes);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return 0.0;
    }
    // A value that is not a plain decimal number counts as the start of the video.
    return parse_decimal_number(*match->groups[1]).value_or(0.0);
}

}  // namespace

std::string unescape_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t amp = text.find('&', position);
        if (amp == std::string_view::npos) {
            out += text.substr(position);
            break;
        }
        out += text.substr(position, amp - position);
        const std::size_t semicolon = text.find(';', amp + 1);
        // References are short; a far-away ";" belongs to something else.
        if (semicolon != std::string_view::npos && semicolon - amp <= 12) {
            if (const auto replacement = resolve(text.substr(amp + 1, semicolon - amp - 1))) {
                out += *replacement;
                position = semicolon + 1;
                continue;
            }
        }
        out += '&';
        position = amp + 1;
    }
    return out;
}

std::vector<CaptionSnippet> parse_timedtext(std::string_view xml) {
    static const Regex element(R"((?s)<text\b([^>]*?)(?:/>|>(.*?)</text\s*>))");
    static const Regex start(R"re(\bstart="([^"]*)")re");
    static const Regex duration(R"re(\bdur="([^"]*)")re");
    static const Regex tag(R"(<[^>]*>)");

    std::vector<CaptionSnippet> snippets;
    for (const Regex::Match& match : element.all_matches(xml)) {
        const std::string attributes = match.groups[1].value_or("");
        const std::string body = match.groups.size() > 2 ? match.groups[2].value_or("") : "";
        CaptionSnippet snippet;
        snippet.text = tag.replace_all(unescape_entities(unescape_entities(body)), "");
        snippet.start = attribute_seconds(attributes, start);
        snippet.duration = attribute_seconds(attributes, duration);
        snippets.push_back(std::move(snippet));
    }
    return snippets;
}

}  // namespace quillory
