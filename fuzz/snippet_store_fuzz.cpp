// The snippets file as a user's disk may hold it: reading, then a save and a delete that
// rewrite it around whatever records it holds.
#include "core/stores/snippet_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    const auto file = fuzz::scratch_folder() / "snippets" / "snippets.json";
    fuzz::write_bytes(file, fuzz::as_text(data, size));
    SnippetStore store(file);
    const auto snippets = store.load_snippets();
    const Snippet added = store.save_snippet("fuzz trigger", "fuzz content");
    if (!snippets.empty()) store.delete_snippet(snippets.front().id);
    store.delete_snippet(added.id);
    static_cast<void>(store.load_snippets());
    return 0;
}
