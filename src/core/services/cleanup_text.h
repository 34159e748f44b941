#pragma once

#include <string>
#include <string_view>

// The local steps of transcript cleanup, around the model request. All matching is
// Unicode-aware: letters and digits of every script are word characters, white space is
// Unicode white space, and case folds across scripts; lengths count code points.
namespace quillory::cleanup {

// True when the text, trimmed, has fewer than 3 characters: such text is returned as it
// came, with no request.
bool is_too_short(std::string_view text);

// Removes the filler expressions (um/uh/er/ah runs, "you know", "I mean", the "like,"
// forms), collapses every run of white space to one space and trims the ends.
std::string remove_fillers(std::string_view text);

// The model's answer, trimmed, then without double quotes at either end, then without
// single quotes at either end (white space is not trimmed a second time).
std::string unwrap_answer(std::string_view answer);

}  // namespace quillory::cleanup
