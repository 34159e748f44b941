#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The `prompt` a transcription request carries: the speech model reads it as text that came
// before the audio, which steers it towards the spellings it holds. The model uses at most
// about 224 tokens of it; MAX_PROMPT_CHARS keeps well inside that.
namespace quillory {

inline constexpr std::size_t MAX_PROMPT_CHARS = 800;
// When the end of an earlier part's text comes along, the glossary keeps to this share, so
// that the text the new audio continues is never crowded out.
inline constexpr std::size_t MAX_GLOSSARY_CHARS_WITH_PREVIOUS_TEXT = 400;

// "Glossary: Vineela, n8n, Kubernetes." naming `terms` in the order given (the most
// important first), as many of them as fit, followed, when `previous_text` is not empty, by
// a space and as much of the end of `previous_text` as fits, starting at a word. At most
// MAX_PROMPT_CHARS characters (code points) in all. Blank terms are skipped. nullopt when
// there is nothing to say.
std::optional<std::string> transcription_prompt(std::span<const std::string> terms,
                                                std::string_view previous_text = {});

}  // namespace quillory
