#include "core/services/transcription_prompt.h"

#include "core/util/text.h"

namespace quillory {
namespace {

constexpr std::string_view GLOSSARY_START = "Glossary: ";
constexpr std::string_view GLOSSARY_END = ".";
constexpr std::string_view SEPARATOR = ", ";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_ascii_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// "Glossary: a, b." with as many of `terms` as fit in `budget` characters; empty when none does.
std::string glossary(std::span<const std::string> terms, std::size_t budget) {
    std::string listed;
    std::size_t length = text::code_point_count(GLOSSARY_START) + text::code_point_count(GLOSSARY_END);
    for (const auto& raw : terms) {
        const std::string term = text::trim(raw);
        if (term.empty()) continue;
        const std::size_t added = text::code_point_count(term) + (listed.empty() ? 0 : SEPARATOR.size());
        // The list keeps the order of importance: it ends at the first term that does not fit.
        if (length + added > budget) break;
        if (!listed.empty()) listed += SEPARATOR;
        listed += term;
        length += added;
    }
    if (listed.empty()) return {};
    return std::string(GLOSSARY_START) + listed + std::string(GLOSSARY_END);
}

// The last `budget` characters of `text`, starting at a word unless the text is shorter.
std::string tail(std::string_view text, std::size_t budget) {
    const std::string trimmed = text::trim(text);
    const std::size_t count = text::code_point_count(trimmed);
    if (count <= budget) return trimmed;
    std::size_t start = 0;
    for (std::size_t skipped = 0; start < trimmed.size() && skipped < count - budget;) {
        ++start;
        while (start < trimmed.size() && is_continuation_byte(trimmed[start])) ++start;
        ++skipped;
    }
    if (start > 0 && !is_ascii_space(trimmed[start - 1])) {
        // Cut inside a word: begin at the next one.
        while (start < trimmed.size() && !is_ascii_space(trimmed[start])) ++start;
    }
    return text::trim(std::string_view(trimmed).substr(start));
}

}  // namespace

std::optional<std::string> transcription_prompt(std::span<const std::string> terms, std::string_view previous_text) {
    const bool has_previous = !text::trim(previous_text).empty();
    std::string prompt =
        glossary(terms, has_previous ? MAX_GLOSSARY_CHARS_WITH_PREVIOUS_TEXT : MAX_PROMPT_CHARS);
    if (has_previous) {
        const std::size_t used = prompt.empty() ? 0 : text::code_point_count(prompt) + 1;
        const std::string end_of_previous = tail(previous_text, MAX_PROMPT_CHARS - used);
        if (!end_of_previous.empty()) prompt += (prompt.empty() ? "" : " ") + end_of_previous;
    }
    if (prompt.empty()) return std::nullopt;
    // Bytes that are not UTF-8 count one character each in the budget: never go beyond it.
    return text::cut(prompt, MAX_PROMPT_CHARS);
}

}  // namespace quillory
