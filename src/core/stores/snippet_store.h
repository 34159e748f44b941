#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/stores/snippet.h"

namespace quillory {

// `snippets.json`: the snippet records in creation order. Never throws.
// Elements of the stored array that are not well-formed records (not an object, or one of
// the three members missing or not a string) are left out of `load_snippets` but kept in
// the file by every rewrite.
class SnippetStore {
public:
    explicit SnippetStore(std::filesystem::path snippets_file);

    std::vector<Snippet> load_snippets() const;
    Snippet save_snippet(const std::string& trigger, const std::string& content);
    void delete_snippet(const std::string& snippet_id);

private:
    // The stored array; an empty array for a missing or damaged file or another JSON shape.
    nlohmann::ordered_json _load() const;
    void _write(const nlohmann::ordered_json& records);

    std::filesystem::path _snippets_file;
};

}  // namespace quillory
