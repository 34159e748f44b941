#include "core/services/video_id.h"

#include "core/util/regex.h"

namespace quillory {

std::optional<std::string> _extract_video_id(std::string_view url) {
    static const Regex expression(
        R"((?:youtube\.com/watch\?.*v=|youtu\.be/|youtube\.com/embed/|youtube\.com/v/))"
        R"(([a-zA-Z0-9_-]{11}))");
    const auto match = expression.first_match(url);
    if (!match || match->groups.size() < 2) {
        return std::nullopt;
    }
    return match->groups[1];
}

}  // namespace quillory
