#include "core/app/dictation_rules.h"

#include <array>

#include "core/util/text.h"

namespace quillory::dictation {
namespace {

constexpr std::array<std::string_view, 8> HALLUCINATION_PHRASES = {
    "you",
    "thank you",
    "thanks for watching",
    "please subscribe",
    "like and subscribe",
    "see you next time",
    "thanks for listening",
    "subscribe to my channel",
};

constexpr std::array<char32_t, 4> ALLOWED_NON_ASCII = {U'\u00F8', U'\u00E5', U'\u00E6', U'\u0153'};

std::string normalise(std::string_view text) {
    std::string normalised = text::trim(text::to_lower(text));
    while (!normalised.empty() && normalised.back() == '.') normalised.pop_back();
    return normalised;
}

// Decodes UTF-8 leniently: an invalid byte stands for itself (and so counts as non-ASCII).
template <typename Visit>
void for_each_code_point(std::string_view utf8, Visit visit) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) {
            visit(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (!valid) {
            visit(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        visit(code_point);
        i += length;
    }
}

bool holds_non_latin(std::string_view text) {
    bool found = false;
    for_each_code_point(text, [&](char32_t c) {
        if (c <= 0x7F) return;
        bool allowed = false;
        for (const auto letter : ALLOWED_NON_ASCII) allowed = allowed || c == letter;
        found = found || !allowed;
    });
    return found;
}

}  // namespace

std::optional<std::string> find_snippet_content(std::string_view text, const std::vector<Snippet>& snippets) {
    const std::string prepared = text::trim(text::to_lower(text));
    for (const auto& snippet : snippets) {
        const std::string trigger = text::to_lower(snippet.trigger_phrase);
        if (!trigger.empty() && prepared.find(trigger) != std::string::npos) return snippet.content;
    }
    return std::nullopt;
}

bool is_hallucination(std::string_view text, bool has_target_language) {
    const std::string normalised = normalise(text);
    for (const auto phrase : HALLUCINATION_PHRASES) {
        if (normalised == phrase) return true;
    }
    if (text::code_point_count(text::trim(text)) < 3) return true;
    return !has_target_language && holds_non_latin(text);
}

std::string watermark(std::string_view website) { return std::string(" \u26A1 ") + std::string(website); }

}  // namespace quillory::dictation
