#pragma once

#include <filesystem>

namespace quillory {

// The absolute, symlink-free path of the running program; empty when it cannot be found.
std::filesystem::path current_executable_path();

}  // namespace quillory
