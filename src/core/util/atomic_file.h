#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace quillory {

// Called with the temporary file's path once it exists and before any content is written.
// Tests use it to look at the file's permission and to simulate an interrupted write.
using TempFileObserver = std::function<void(const std::filesystem::path& temp_file)>;

// Replaces `file` with `content` in one step, owner-only (permission 600) from the first
// byte on disk: the text goes to a temporary file in the same folder, created with mode 600
// whatever the umask, flushed to disk, then renamed over `file`. The folder and its parents
// are created when missing. A reader sees either the old or the new content; on failure the
// old file is left intact, the temporary file is removed and std::system_error (or
// std::filesystem::filesystem_error) describes the failure.
void write_file_atomically(const std::filesystem::path& file, std::string_view content,
                           const TempFileObserver& on_temp_created = {});

}  // namespace quillory
