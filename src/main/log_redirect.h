#pragma once

#include <filesystem>
#include <string>

namespace quillory {

// Sends standard output and standard error to `log_file` for the rest of the run: the
// file is emptied first, created with mode 600 (it holds dictated text) and written line by
// line. Returns false, leaving the output where it was, when the file cannot be opened;
// `error` then says why.
bool redirect_output_to_log(const std::filesystem::path& log_file, std::string& error);

}  // namespace quillory
