#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/stores/snippet.h"

namespace quillory {

// `snippets.json`: the snippet records in creation order. Never throws.
class SnippetStore {
public:
    explicit SnippetStore(std::filesystem::path snippets_file);

    std::vector<Snippet> load_snippets() const;
    Snippet save_snippet(const std::string& trigger, const std::string& content);
    void delete_snippet(const std::string& snippet_id);

private:
    std::filesystem::path _snippets_file;
};

}  // namespace quillory
