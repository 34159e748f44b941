#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// The 11-character id of the first YouTube watch, short-link, embed or /v/ address found
// anywhere in `url` (case-sensitive), or no value. In a watch address the run before "v="
// is as long as possible, so a later parameter ending in "v=" wins.
std::optional<std::string> _extract_video_id(std::string_view url);

}  // namespace quillory
