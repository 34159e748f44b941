#include "core/updates/https_address.h"

#include <algorithm>

namespace quillory {

bool is_safe_https_address(const std::string& address) {
    constexpr std::string_view SCHEME = "https://";
    if (address.size() <= SCHEME.size() || address.compare(0, SCHEME.size(), SCHEME) != 0) return false;
    const bool plain_characters = std::all_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F && c != '\\';
    });
    if (!plain_characters) return false;
    const std::string authority = address.substr(SCHEME.size(), address.find_first_of("/?#", SCHEME.size()) - SCHEME.size());
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    return authority.front() != ':' && authority.front() != '.';
}

}  // namespace quillory
