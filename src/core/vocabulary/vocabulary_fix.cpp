#include "core/vocabulary/vocabulary_fix.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/util/text.h"

namespace quillory {
namespace {

// Forms per compiled expression: PCRE2's compiled size is limited, and a few hundred short
// alternatives stay far inside it.
constexpr std::size_t FORMS_PER_BATCH = 200;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `form` as a pattern that matches it literally, its words joined by any white space.
std::string literal_pattern(std::string_view form) {
    std::string pattern;
    bool in_space = false;
    for (const char c : form) {
        if (is_ascii_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space) pattern += R"(\s+)";
        in_space = false;
        const auto byte = static_cast<unsigned char>(c);
        // Any ASCII punctuation may be escaped in PCRE2; bytes of other characters stand for themselves.
        if (byte < 0x80 && !std::isalnum(byte)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

VocabularyFix::VocabularyFix(const std::vector<VocabularyEntry>& entries) {
    std::set<std::string> seen;
    std::vector<std::size_t> lengths;
    auto add = [&](const std::string& raw, const std::string& term, bool replaces) {
        const std::string form = text::trim(raw);
        if (form.empty() || !seen.insert(text::to_lower(form)).second) return;
        _forms.push_back({literal_pattern(form), replaces ? std::optional<std::string>(term) : std::nullopt, term});
        lengths.push_back(text::code_point_count(form));
    };
    for (const auto& entry : entries) {
        for (const auto& heard : entry.heard) add(heard, entry.term, true);
    }
    for (const auto& entry : entries) add(entry.term, entry.term, false);

    // Longest first, so that at one place the longest form is the one that matches.
    std::vector<std::size_t> order(_forms.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    for (std::size_t start = 0; start < order.size(); start += FORMS_PER_BATCH) {
        const std::size_t end = std::min(order.size(), start + FORMS_PER_BATCH);
        std::string pattern = R"((?<!\w)(?:)";
        std::vector<std::size_t> forms;
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) pattern += '|';
            pattern += '(' + _forms[order[i]].pattern + ')';
            forms.push_back(order[i]);
        }
        pattern += R"()(?!\w))";
        _batches.push_back({Regex(pattern, Regex::Case::insensitive), std::move(forms)});
    }
}

VocabularyFix::Result VocabularyFix::apply(std::string_view transcript) const {
    Result result;
    std::vector<std::optional<Regex::Found>> next(_batches.size());
    std::vector<bool> searched(_batches.size(), false);
    std::size_t position = 0;
    while (true) {
        // The earliest match of every batch, and among those the leftmost, then the longest
        // (batches hold longer forms first, so a tie in both goes to the earlier batch).
        std::optional<std::size_t> best;
        for (std::size_t b = 0; b < _batches.size(); ++b) {
            if (!searched[b] || (next[b] && next[b]->begin < position)) {
                next[b] = _batches[b].expression.find_from(transcript, position);
                searched[b] = true;
            }
            if (!next[b]) continue;
            if (!best || next[b]->begin < next[*best]->begin ||
                (next[b]->begin == next[*best]->begin &&
                 next[b]->end - next[b]->begin > next[*best]->end - next[*best]->begin)) {
                best = b;
            }
        }
        if (!best) break;
        const Regex::Found found = *next[*best];
        if (found.group == 0 || found.end <= found.begin) break;  // cannot happen: every form is a non-empty group
        const Form& form = _forms[_batches[*best].forms[found.group - 1]];
        result.text.append(transcript.substr(position, found.begin - position));
        if (form.replacement) {
            result.text += *form.replacement;
        } else {
            result.text.append(transcript.substr(found.begin, found.end - found.begin));
        }
        if (std::find(result.used_terms.begin(), result.used_terms.end(), form.term) == result.used_terms.end()) {
            result.used_terms.push_back(form.term);
        }
        position = found.end;
    }
    result.text.append(transcript.substr(std::min(position, transcript.size())));
    return result;
}

}  // namespace quillory
