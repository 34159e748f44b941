#pragma once

#include <filesystem>
#include <string_view>

// Plain file work shared by the launch-at-login forms. Both throw
// std::filesystem::filesystem_error naming the path.
namespace quillory::login_file {

// True when `file` exists and is a regular file (a folder in its place reads as absent).
bool is_present(const std::filesystem::path& file);

// Creates the folder with its parents, then replaces `file` with `content` in one step
// (temporary file, flushed, renamed; owner-only): a write that fails half-way, on a full
// disk for example, leaves whatever was there before.
void write(const std::filesystem::path& file, std::string_view content);

// Deletes `file`; a missing file is not an error, a folder in its place is.
void remove(const std::filesystem::path& file);

}  // namespace quillory::login_file
