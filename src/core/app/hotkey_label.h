#pragma once

#include <string>

namespace quillory {

// The display label of a hotkey name ("alt_r" -> "Right Alt"); a name the table does not
// know is its own label.
std::string _hotkey_label(const std::string& hotkey);

}  // namespace quillory
