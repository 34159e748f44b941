#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/stores/vocabulary_entry.h"

namespace quillory {

// What a read found: the entries, most recent first, and what was wrong with the file when
// it could not be read (absent for a good or missing file).
struct VocabularyRead {
    std::vector<VocabularyEntry> entries;
    std::optional<std::string> problem;
};

// The outcome of a change: whether it was written, and what the user should be told
// (empty when nothing: a failed write, or a damaged file that was put aside first).
struct VocabularyChange {
    bool saved = false;
    std::string message;
};

// `vocabulary.json`: a JSON array of {"term": "...", "heard": ["...", ...]}, pretty-printed
// like the other stores, written in one step with permission 600. `heard` may be missing.
//
// The array is kept in order of recency: the entry added or used last comes first, and the
// transcription hint names terms in that order. Adding a term that is already there (in
// any letter case) moves it to the front with its heard forms; using one moves it too.
//
// Elements that are not well-formed entries (not an object, or no string `term`) are left
// out of every read but kept by every rewrite; members other than `term` and `heard` stay
// as they are. A file that cannot be read is never overwritten: the next change first keeps
// it beside the store as `vocabulary.json.damaged` (or `.damaged.1`, `.damaged.2`, ...) and
// then starts a new list, so nothing the user wrote is lost.
//
// Changes are serialised by the store itself, so the main thread and dictation workers may
// share one store. Never throws.
class VocabularyStore {
public:
    explicit VocabularyStore(std::filesystem::path vocabulary_file);

    VocabularyRead read() const;
    std::vector<VocabularyEntry> load() const { return read().entries; }

    // Puts `term` first: a new entry without heard forms, or the entry of that term (its
    // heard forms kept, spelled as given now).
    VocabularyChange add_term(const std::string& term);
    // The window's add and edit: writes `entry` in place of the entry whose term equals
    // `replacing` (in its position), or as a new first entry when `replacing` is absent or
    // not found. Another entry with the new term is merged away.
    VocabularyChange save_entry(const std::optional<std::string>& replacing, const VocabularyEntry& entry);
    VocabularyChange remove_term(const std::string& term);
    // Moves the entries of `terms` to the front, the first of `terms` first. Writes only when
    // the order changes.
    void mark_used(const std::vector<std::string>& terms);

    const std::filesystem::path& file() const { return _file; }

private:
    struct Stored {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        bool damaged = false;
    };
    Stored _load() const;
    VocabularyChange _write(const Stored& stored, const nlohmann::ordered_json& records);
    std::optional<std::filesystem::path> _keep_damaged_file() const;

    std::filesystem::path _file;
    std::mutex _changes;
};

}  // namespace quillory
