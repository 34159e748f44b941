#pragma once

#include <optional>
#include <string>

// Reads the clipboard as a newly started X client does: a connection and a window of its
// own, a ConvertSelection to whoever owns the clipboard at this moment, and the data it
// puts on the window. Nothing is remembered between reads. (A toolkit's own view of the
// clipboard keeps the owner's list of formats until it has handled the notice of a new
// owner, and that notice can come late on a busy machine.)
//
// The data of `target` (an X atom name such as "UTF8_STRING" or "image/png"); "" when the
// owner does not offer it or there is no owner; nullopt when the owner did not answer
// within `timeout_ms` or sent it in increments, which these small test texts never need.
std::optional<std::string> read_clipboard_target(const std::string& target, int timeout_ms = 5000);
