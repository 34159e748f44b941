#pragma once

#include <string_view>

namespace quillory {

// Prints one diagnostic line (a line break is added) on standard output and flushes it.
// The line is handed to stdio in a single call, so lines from several threads never
// interleave.
void log_line(std::string_view line);

}  // namespace quillory
