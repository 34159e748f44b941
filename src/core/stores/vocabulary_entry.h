#pragma once

#include <string>
#include <vector>

namespace quillory {

// One word or name of the user's vocabulary: how it is spelled, and the forms the speech
// model has been heard to turn it into.
struct VocabularyEntry {
    std::string term;                // kept exactly as the user spelled it
    std::vector<std::string> heard;  // may be empty

    bool operator==(const VocabularyEntry&) const = default;
};

}  // namespace quillory
