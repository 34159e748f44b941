#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stores/snippet.h"

// The text decisions of a dictation run, kept apart from its I/O so they can be checked
// on their own: snippet triggers, the filter for phrases speech recognition invents on
// silence, and the watermark.
namespace quillory::dictation {

// The content of the first snippet (in stored order) whose non-empty trigger, lower-cased,
// occurs anywhere in the lower-cased, trimmed text; nullopt when none matches. The search
// stops at the first match, even when that snippet's content is empty.
std::optional<std::string> find_snippet_content(std::string_view text, const std::vector<Snippet>& snippets);

// True when the transcript is something recognisers invent on silence or noise: a known
// phrase (after lower-casing, trimming and dropping trailing full stops), fewer than three
// characters, or — without a translation target — a character above U+007F other than the
// lower-case ø, å, æ and œ.
bool is_hallucination(std::string_view text, bool has_target_language);

// " ⚡ " followed by the product's web address.
std::string watermark(std::string_view website);

}  // namespace quillory::dictation
