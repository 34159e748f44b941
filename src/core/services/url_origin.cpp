#include "core/services/url_origin.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quillory {

std::optional<std::string> url_origin(const std::string& url) {
    std::string lowered = url;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = lowered;
    std::string_view scheme;
    for (const std::string_view candidate : {std::string_view("https://"), std::string_view("http://")}) {
        if (rest.starts_with(candidate)) {
            scheme = candidate;
            break;
        }
    }
    if (scheme.empty()) return std::nullopt;
    rest.remove_prefix(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (authority.empty() || authority.front() == ':' || authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    const bool clean = std::all_of(authority.begin(), authority.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
    if (!clean) return std::nullopt;
    return std::string(scheme) + std::string(authority);
}

}  // namespace quillory
