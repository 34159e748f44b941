#include "core/util/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

namespace quillory {
namespace {

std::string error_text(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
    if (length < 0) {
        return "PCRE2 error " + std::to_string(code);
    }
    return std::string(buffer.begin(), buffer.begin() + length);
}

// An empty view may carry a null pointer, which older PCRE2 releases reject.
PCRE2_SPTR as_pcre(std::string_view text) {
    static constexpr char empty[] = "";
    return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : empty);
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

}  // namespace

struct Regex::Impl {
    CodePtr code;
};

Regex::Regex(std::string_view pattern, Case case_mode) : _impl(std::make_unique<Impl>()) {
    // MATCH_INVALID_UTF lets a subject that is not valid UTF-8 (pasted bytes, a broken
    // reply) be searched instead of rejected: invalid bytes simply never match.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (case_mode == Case::insensitive) {
        options |= PCRE2_CASELESS;
    }
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    _impl->code.reset(pcre2_compile(as_pcre(pattern), pattern.size(), options, &error_code,
                                    &error_offset, nullptr));
    if (!_impl->code) {
        throw RegexError("Invalid regular expression at offset " + std::to_string(error_offset) +
                         ": " + error_text(error_code));
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view subject) const {
    return first_match(subject).has_value();
}

namespace {

// Runs one match from `start`; fills `match` and returns the end offset of the whole match,
// or no value when nothing matches.
std::optional<PCRE2_SIZE> match_at(const pcre2_code* code, std::string_view subject,
                                   PCRE2_SIZE start, Regex::Match& match) {
    MatchDataPtr data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) {
        throw RegexError("Out of memory while matching");
    }
    const int rc = pcre2_match(code, as_pcre(subject), subject.size(), start, 0, data.get(),
                               nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    if (rc < 0) {
        throw RegexError("Matching failed: " + error_text(rc));
    }
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::uint32_t capture_count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &capture_count);

    match.groups.clear();
    for (std::uint32_t group = 0; group <= capture_count; ++group) {
        const PCRE2_SIZE begin = group < pairs ? ovector[2 * group] : PCRE2_UNSET;
        const PCRE2_SIZE end = group < pairs ? ovector[2 * group + 1] : PCRE2_UNSET;
        if (begin == PCRE2_UNSET || end < begin) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(std::string(subject.substr(begin, end - begin)));
        }
    }
    return ovector[1];
}

}  // namespace

std::optional<Regex::Match> Regex::first_match(std::string_view subject) const {
    if (!_impl) {
        throw RegexError("Use of a moved-from regular expression");
    }
    Match match;
    if (!match_at(_impl->code.get(), subject, 0, match)) {
        return std::nullopt;
    }
    return match;
}

std::optional<Regex::Found> Regex::find_from(std::string_view subject, std::size_t start) const {
    if (!_impl) {
        throw RegexError("Use of a moved-from regular expression");
    }
    if (start > subject.size()) return std::nullopt;
    Match match;
    const auto end = match_at(_impl->code.get(), subject, start, match);
    if (!end) return std::nullopt;
    Found found;
    found.end = *end;
    found.begin = *end - match.groups[0]->size();
    for (std::size_t group = 1; group < match.groups.size(); ++group) {
        if (match.groups[group]) {
            found.group = group;
            break;
        }
    }
    return found;
}

std::vector<Regex::Match> Regex::all_matches(std::string_view subject) const {
    if (!_impl) {
        throw RegexError("Use of a moved-from regular expression");
    }
    std::vector<Match> matches;
    PCRE2_SIZE start = 0;
    while (start <= subject.size()) {
        Match match;
        const auto end = match_at(_impl->code.get(), subject, start, match);
        if (!end) {
            break;
        }
        const bool empty = match.groups[0]->empty();
        matches.push_back(std::move(match));
        start = *end;
        if (empty) {
            // Step over one character so an empty match cannot repeat forever.
            ++start;
            while (start < subject.size() &&
                   (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) {
                ++start;
            }
        }
    }
    return matches;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    if (!_impl) {
        throw RegexError("Use of a moved-from regular expression");
    }
    const std::uint32_t options =
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    // Output is usually no longer than the input; one retry with the exact size otherwise.
    std::string output(subject.size() + replacement.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        const int rc = pcre2_substitute(
            _impl->code.get(), as_pcre(subject), subject.size(), 0, options, nullptr, nullptr,
            as_pcre(replacement), replacement.size(),
            reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        if (rc >= 0) {
            output.resize(length);
            return output;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) {
            throw RegexError("Replacement failed: " + error_text(rc));
        }
        output.assign(length + 1, '\0');
    }
    throw RegexError("Replacement failed: output size kept growing");
}

}  // namespace quillory
