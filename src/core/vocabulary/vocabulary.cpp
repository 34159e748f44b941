/*
 * Connects the stored vocabulary to transcription: its terms become a request's prompt, its
 * entries correct the finished transcript, and a selected word can join it. Vocabulary keeps no
 * copy of the entries; prompt and fix each ask the store again. A selection is trimmed, checked
 * for emptiness, then for line breaks and length, and only then handed to the store, and the first
 * check that fails decides the message.
 */
#include "core/vocabulary/vocabulary.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/services/transcription_prompt.h"
#include "core/util/log_line.h"
#include "core/util/text.h"
#include "core/vocabulary/vocabulary_fix.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";
constexpr const char* NOT_ADDED = "Not Added to Vocabulary";

bool has_line_break(std::string_view text) {
    // Searched as strings, not single chars, because the last three marks take two or three bytes
    // each in UTF-8.
    for (const std::string_view mark : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
        if (text.find(mark) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::optional<Notification> selection_term_refusal(std::string_view selection) {
    const std::string term = text::trim(selection);
    // Tested after trimming, so "word\n" passes while "two\nlines" is refused.
    if (has_line_break(term)) {
        return Notification{APP_NAME, NOT_ADDED, "The selection spans more than one line: select a word, a name or a short phrase"};
    }
    // Counts code points: 60 times "é" passes at 120 bytes, 61 does not. The message spells the
    // limit out, so change both together.
    if (text::code_point_count(term) > MAX_SELECTED_TERM_CHARS) {
        return Notification{APP_NAME, NOT_ADDED,
                            "The selection is longer than 60 characters: select a word, a name or a short phrase"};
    }
    return std::nullopt;
}

Vocabulary::Vocabulary(std::shared_ptr<VocabularyStore> store) : _store(std::move(store)) {}

std::optional<std::string> Vocabulary::transcription_prompt(std::string_view previous_text) const {
    std::vector<std::string> terms;
    for (auto& entry : _store->load()) terms.push_back(std::move(entry.term));
    // Qualified because the bare name would find this member function instead of the free one.
    return quillory::transcription_prompt(terms, previous_text);
}

std::string Vocabulary::fix(std::string_view transcript) const {
    try {
        const auto entries = _store->load();
        if (entries.empty()) return std::string(transcript);
        const VocabularyFix::Result fixed = VocabularyFix(entries).apply(transcript);
        if (fixed.text != transcript) log_line("[Debug] Vocabulary applied: '" + fixed.text + "'");
        // Runs even when the text is unchanged, since a term already spelled correctly also counts
        // as used.
        _store->mark_used(fixed.used_terms);
        return fixed.text;
    } catch (const std::exception& e) {
        // The transcript is never lost to its fix.
        log_line(std::string("[Vocabulary] Could not apply the vocabulary: ") + e.what());
        return std::string(transcript);
    }
}

void Vocabulary::add_selection(std::string_view selection, std::string_view no_selection_message,
                               Notifier& notifier) const {
    const std::string term = text::trim(selection);
    // Must come before the refusal check, which lets an empty term through.
    if (term.empty()) {
        notifier.notify({APP_NAME, "No Text Selected", std::string(no_selection_message)});
        return;
    }
    if (auto refusal = selection_term_refusal(term)) {
        notifier.notify(*refusal);
        return;
    }
    const VocabularyChange change = _store->add_term(term);
    if (!change.saved) {
        notifier.notify({APP_NAME, NOT_ADDED, change.message});
        return;
    }
    log_line("[Vocabulary] Added: '" + term + "'");
    notifier.notify({APP_NAME, "Added to Vocabulary", term});
    // A saved change can carry a message too, shown as a second notification.
    if (!change.message.empty()) notifier.notify({APP_NAME, "Vocabulary", change.message});
}

}  // namespace quillory
