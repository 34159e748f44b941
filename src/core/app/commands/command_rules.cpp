#include "core/app/commands/command_rules.h"

#include <array>
#include <utility>

#include "core/util/regex.h"
#include "core/util/text.h"

namespace quillory {
namespace {

struct Keyword {
    const char* pattern;
    const char* action;
};

// Tested in this order; the first one found anywhere in the command wins. "summar" has no
// closing boundary, so "summary" and "summarise" count too.
constexpr std::array<Keyword, 12> KEYWORDS{{
    {R"(\byoutube\b)", "youtube"},
    {R"(\bundo\b)", "undo"},
    {R"(\bpaste\b)", "paste"},
    {R"(\bcopy\b)", "copy"},
    {R"(\bsummar)", "summarize"},
    {R"(\bread\b.*\baloud\b|\bread\b.*\bback\b|\bspeak\b.*\bthis\b)", "read_aloud"},
    {R"(\bsearch\b|\blook\s*up\b|\bwhat\s+is\b|\bwhat's\b|\bwho\s+is\b|\bwho's\b)", "web_search"},
    {R"(\brespond\b|\breply\b)", "respond"},
    {R"(\bgrammar\b)", "grammar"},
    {R"(\bprofessional\b|\bformal\b)", "professional"},
    {R"(\bcasual\b|\bfriendly\b)", "casual"},
    // Last, so that it never takes a command that an earlier keyword names.
    {R"(\badd\b.*\bvocabulary\b)", "add_to_vocabulary"},
}};

constexpr std::size_t UNKNOWN_COMMAND_CHARS = 30;

const std::vector<Regex>& keyword_expressions() {
    static const std::vector<Regex> compiled = [] {
        std::vector<Regex> all;
        for (const auto& keyword : KEYWORDS) all.emplace_back(keyword.pattern);
        return all;
    }();
    return compiled;
}

// `text` without any of `chars` (ASCII) at either end.
std::string strip_chars(std::string_view text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(chars);
    return std::string(text.substr(first, last - first + 1));
}

std::string remove_all(const Regex& expression, std::string_view text) { return expression.replace_all(text, ""); }

}  // namespace

std::optional<std::string> _detect_preset(std::string_view command) {
    // The expressions are written for lower-case text.
    const std::string lowered = text::trim(text::to_lower(command));
    const auto& expressions = keyword_expressions();
    for (std::size_t i = 0; i < KEYWORDS.size(); ++i) {
        if (expressions[i].search(lowered)) return std::string(KEYWORDS[i].action);
    }
    return std::nullopt;
}

std::string youtube_instruction(std::string_view command) {
    static const Regex word(R"(\byoutube\b)", Regex::Case::insensitive);
    // Only trimmed: the spaces left where the word was stay inside.
    std::string instruction = text::trim(remove_all(word, command));
    if (instruction.empty()) return std::string(DEFAULT_VIDEO_INSTRUCTION);
    return instruction;
}

std::string reply_context(std::string_view command) {
    static const Regex verb(R"(\b(respond|reply)\b)", Regex::Case::insensitive);
    static const Regex to_this(R"(\bto\s+this\b)", Regex::Case::insensitive);
    const std::string without = remove_all(to_this, remove_all(verb, command));
    return strip_chars(text::trim(without), " .,");
}

std::string search_query(std::string_view command) {
    static const Regex phrases(R"(\b(search|look\s*up|what\s+is|what's|who\s+is|who's)\b)", Regex::Case::insensitive);
    return strip_chars(text::trim(remove_all(phrases, command)), "?,.");
}

std::string unknown_command_message(std::string_view command) {
    if (text::code_point_count(command) > UNKNOWN_COMMAND_CHARS) {
        return "'" + text::cut(command, UNKNOWN_COMMAND_CHARS) + "...' not recognized";
    }
    return "'" + std::string(command) + "' not recognized";
}

std::string preset_title(std::string_view preset) {
    std::string title(preset);
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

}  // namespace quillory
