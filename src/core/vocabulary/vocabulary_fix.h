#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stores/vocabulary_entry.h"
#include "core/util/regex.h"

namespace quillory {

// Puts the user's spellings into a transcript: every heard form of an entry becomes the
// entry's term, spelled exactly as stored. A form matches as whole words only (no letter or
// digit of any script right before or after it), in any letter case (Unicode case folding),
// with any run of white space between its words; where forms overlap, the leftmost wins,
// and at one place the longest. Characters such as "+" or "." in a form match themselves.
// What stands next to a match (punctuation, spaces) stays as it was.
//
// A term that appears as itself is left as transcribed but counts as used, like a term put
// in place of a heard form.
class VocabularyFix {
public:
    // `entries` most recent first: among identical forms the earlier entry wins.
    explicit VocabularyFix(const std::vector<VocabularyEntry>& entries);

    struct Result {
        std::string text;
        std::vector<std::string> used_terms;  // each once, in order of first appearance
    };
    Result apply(std::string_view transcript) const;

private:
    struct Form {
        std::string pattern;
        std::optional<std::string> replacement;  // absent: the term itself, kept as heard
        std::string term;
    };
    struct Batch {
        Regex expression;
        std::vector<std::size_t> forms;  // capture group n is forms[n - 1]
    };

    std::vector<Form> _forms;
    std::vector<Batch> _batches;
};

}  // namespace quillory
