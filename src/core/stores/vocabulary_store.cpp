#include "core/stores/vocabulary_store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/json_file.h"
#include "core/util/json_text.h"
#include "core/util/log_line.h"
#include "core/util/text.h"

namespace quillory {
namespace {

using nlohmann::ordered_json;

constexpr int MAX_DAMAGED_COPIES = 100;

std::string folded(std::string_view term) { return text::to_lower(text::trim(term)); }

std::optional<VocabularyEntry> to_entry(const ordered_json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto term = record.find("term");
    if (term == record.end() || !term->is_string() || text::trim(term->get<std::string>()).empty()) return std::nullopt;
    VocabularyEntry entry{term->get<std::string>(), {}};
    if (const auto heard = record.find("heard"); heard != record.end() && heard->is_array()) {
        for (const auto& form : *heard) {
            if (form.is_string() && !text::trim(form.get<std::string>()).empty()) entry.heard.push_back(form.get<std::string>());
        }
    }
    return entry;
}

bool has_term(const ordered_json& record, const std::string& folded_term) {
    const auto entry = to_entry(record);
    return entry && folded(entry->term) == folded_term;
}

// Heard forms trimmed, without empty ones and without repeats in any letter case.
ordered_json heard_array(const std::vector<std::string>& heard) {
    ordered_json forms = ordered_json::array();
    std::vector<std::string> seen;
    for (const auto& form : heard) {
        const std::string trimmed = text::trim(form);
        const std::string key = folded(trimmed);
        if (trimmed.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        forms.push_back(trimmed);
    }
    return forms;
}

}  // namespace

VocabularyStore::VocabularyStore(std::filesystem::path vocabulary_file) : _file(std::move(vocabulary_file)) {}

VocabularyStore::Stored VocabularyStore::_load() const {
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(_file, error));
    if (!exists) return {};
    auto value = read_json_file(_file);
    if (!value || !value->is_array()) return Stored{ordered_json::array(), true};
    return Stored{std::move(*value), false};
}

VocabularyRead VocabularyStore::read() const {
    const Stored stored = _load();
    VocabularyRead result;
    if (stored.damaged) {
        result.problem = _file.filename().string() +
                         " cannot be read: it is not a JSON list of terms. It stays as it is until the next change, "
                         "which keeps it beside the new list as " +
                         _file.filename().string() + ".damaged";
        return result;
    }
    for (const auto& record : stored.array) {
        if (auto entry = to_entry(record)) result.entries.push_back(std::move(*entry));
    }
    return result;
}

std::optional<std::filesystem::path> VocabularyStore::_keep_damaged_file() const {
    // A hard link never replaces an existing file, so an earlier damaged copy survives too.
    for (int n = 0; n < MAX_DAMAGED_COPIES; ++n) {
        std::filesystem::path kept = _file;
        kept += n == 0 ? ".damaged" : ".damaged." + std::to_string(n);
        std::error_code error;
        std::filesystem::create_hard_link(_file, kept, error);
        if (!error) return kept;
        if (error != std::errc::file_exists) break;
    }
    return std::nullopt;
}

VocabularyChange VocabularyStore::_write(const Stored& stored, const ordered_json& records) {
    VocabularyChange change;
    if (stored.damaged) {
        const auto kept = _keep_damaged_file();
        if (!kept) {
            change.message = _file.filename().string() + " cannot be read and could not be kept aside; nothing was changed";
            log_line("[Vocabulary] " + change.message);
            return change;
        }
        change.message = _file.filename().string() + " could not be read; it was kept as " + kept->filename().string() +
                         " and a new list was started";
        log_line("[Vocabulary] " + change.message);
    }
    try {
        write_file_atomically(_file, json_text::pretty(records));
        change.saved = true;
    } catch (const std::exception& e) {
        log_line(std::string("[Vocabulary] Failed to save: ") + e.what());
        change.message = std::string("The vocabulary could not be saved: ") + e.what();
    }
    return change;
}

VocabularyChange VocabularyStore::add_term(const std::string& term) {
    const std::string spelled = text::trim(term);
    if (spelled.empty()) return {false, "A term cannot be empty"};
    const std::lock_guard lock(_changes);
    const Stored stored = _load();
    ordered_json record{{"term", spelled}, {"heard", ordered_json::array()}};
    ordered_json records = ordered_json::array();
    records.push_back(ordered_json());  // the new first entry, filled below
    for (const auto& existing : stored.array) {
        if (has_term(existing, folded(spelled))) {
            record = existing;
            record["term"] = spelled;
        } else {
            records.push_back(existing);
        }
    }
    records[0] = std::move(record);
    return _write(stored, records);
}

VocabularyChange VocabularyStore::save_entry(const std::optional<std::string>& replacing, const VocabularyEntry& entry) {
    const std::string spelled = text::trim(entry.term);
    if (spelled.empty()) return {false, "A term cannot be empty"};
    const std::lock_guard lock(_changes);
    const Stored stored = _load();
    const std::string old_key = replacing ? folded(*replacing) : std::string();
    const std::string new_key = folded(spelled);

    ordered_json record = ordered_json::object();
    std::optional<std::size_t> position;
    ordered_json records = ordered_json::array();
    for (const auto& existing : stored.array) {
        const bool is_replaced = replacing && has_term(existing, old_key);
        if (is_replaced && !position) {
            position = records.size();
            record = existing;
        } else if (!is_replaced && has_term(existing, new_key)) {
            if (!replacing) record = existing;  // adding a term that exists edits it
        } else if (!is_replaced) {
            records.push_back(existing);
        }
    }
    record["term"] = spelled;
    record["heard"] = heard_array(entry.heard);
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(position.value_or(0)), std::move(record));
    return _write(stored, records);
}

VocabularyChange VocabularyStore::remove_term(const std::string& term) {
    const std::lock_guard lock(_changes);
    const Stored stored = _load();
    ordered_json records = ordered_json::array();
    for (const auto& existing : stored.array) {
        if (!has_term(existing, folded(term))) records.push_back(existing);
    }
    return _write(stored, records);
}

void VocabularyStore::mark_used(const std::vector<std::string>& terms) {
    if (terms.empty()) return;
    const std::lock_guard lock(_changes);
    const Stored stored = _load();
    if (stored.damaged) return;
    ordered_json records = ordered_json::array();
    std::vector<bool> moved(stored.array.size(), false);
    for (const auto& term : terms) {
        for (std::size_t i = 0; i < stored.array.size(); ++i) {
            if (!moved[i] && has_term(stored.array[i], folded(term))) {
                records.push_back(stored.array[i]);
                moved[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < stored.array.size(); ++i) {
        if (!moved[i]) records.push_back(stored.array[i]);
    }
    if (records == stored.array) return;
    _write(stored, records);
}

}  // namespace quillory
