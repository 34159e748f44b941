#pragma once

#include <string>
#include <string_view>

namespace quillory {

// Encodes every byte except A-Z a-z 0-9 - . _ ~ as %XX, for a path segment or query value.
std::string percent_encode(std::string_view text);

}  // namespace quillory
