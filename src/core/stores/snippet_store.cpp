#include "core/stores/snippet_store.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/json_file.h"
#include "core/util/json_text.h"
#include "core/util/log_line.h"
#include "core/util/uuid.h"

namespace quillory {
namespace {

using nlohmann::ordered_json;

// A member that is missing, or hand-edited into something other than text, reads as "".
std::string text_member(const ordered_json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// Only objects are records; anything else in the array is kept on disk but not listed.
std::optional<Snippet> to_snippet(const ordered_json& record) {
    if (!record.is_object()) return std::nullopt;
    return Snippet{text_member(record, "id"), text_member(record, "trigger_phrase"), text_member(record, "content")};
}

}  // namespace

SnippetStore::SnippetStore(std::filesystem::path snippets_file)
    : _snippets_file(std::move(snippets_file)) {}

ordered_json SnippetStore::_load() const {
    auto value = read_json_file(_snippets_file);
    if (!value || !value->is_array()) return ordered_json::array();
    return std::move(*value);
}

void SnippetStore::_write(const ordered_json& records) {
    try {
        write_file_atomically(_snippets_file, json_text::pretty(records));
    } catch (const std::exception& e) {
        log_line(std::string("[Snippets] Failed to save: ") + e.what());
    }
}

std::vector<Snippet> SnippetStore::load_snippets() const {
    std::vector<Snippet> snippets;
    for (const auto& record : _load()) {
        if (auto snippet = to_snippet(record)) snippets.push_back(std::move(*snippet));
    }
    return snippets;
}

Snippet SnippetStore::save_snippet(const std::string& trigger, const std::string& content) {
    Snippet snippet{random_uuid_v4(), trigger, content};
    try {
        ordered_json records = _load();
        records.push_back(ordered_json{{"id", snippet.id},
                                       {"trigger_phrase", snippet.trigger_phrase},
                                       {"content", snippet.content}});
        _write(records);
    } catch (const std::exception& e) {
        log_line(std::string("[Snippets] Failed to save: ") + e.what());
    }
    return snippet;
}

void SnippetStore::delete_snippet(const std::string& snippet_id) {
    try {
        ordered_json kept = ordered_json::array();
        for (auto& record : _load()) {
            const bool matches = record.is_object() && text_member(record, "id") == snippet_id;
            if (!matches) kept.push_back(std::move(record));
        }
        _write(kept);
    } catch (const std::exception& e) {
        log_line(std::string("[Snippets] Failed to save: ") + e.what());
    }
}

}  // namespace quillory
