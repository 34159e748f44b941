#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/notifier.h"
#include "core/stores/vocabulary_store.h"

namespace quillory {

// The user's vocabulary at work: the hint each transcription request carries, the fix of a
// transcript, and adding a selected word. Shared by the main thread and dictation workers
// (the store serialises its changes). Never throws.
class Vocabulary {
public:
    explicit Vocabulary(std::shared_ptr<VocabularyStore> store);

    // The `prompt` for a transcription request, the most recent terms first; with
    // `previous_text`, the end of an earlier part's text follows the glossary. nullopt when
    // the vocabulary is empty and there is no previous text.
    std::optional<std::string> transcription_prompt(std::string_view previous_text = {}) const;

    // `transcript` with every heard form spelled as its term; the terms found move to the
    // front of the list.
    std::string fix(std::string_view transcript) const;

    // Adds the selection as a term and tells the user how that went: "Added to Vocabulary"
    // with the term, or why not (nothing selected, too long, more than one line, not saved).
    // `no_selection_message` is what an empty selection is answered with.
    void add_selection(std::string_view selection, std::string_view no_selection_message, Notifier& notifier) const;

    VocabularyStore& store() const { return *_store; }

private:
    std::shared_ptr<VocabularyStore> _store;
};

// Why a selection cannot become a term (the notification's subtitle and message), or
// nothing when it can. The term is the selection trimmed of white space; an empty one is
// the caller's to report.
inline constexpr std::size_t MAX_SELECTED_TERM_CHARS = 60;
std::optional<Notification> selection_term_refusal(std::string_view selection);

}  // namespace quillory
