#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// A release version: 1 to 4 parts of 1 to 9 ASCII digits joined by full stops. Versions
// compare part by part as numbers; when the shorter one equals the start of the longer, the
// longer is the greater (1.0.4.0 > 1.0.4).
struct ReleaseVersion {
    std::string text;  // as validated (surrounding white space removed)
    std::vector<std::uint32_t> parts;

    // Spelled out: older libc++ (Apple's standard library) has no <=> for std::vector.
    std::strong_ordering operator<=>(const ReleaseVersion& other) const {
        const std::size_t common = parts.size() < other.parts.size() ? parts.size() : other.parts.size();
        for (std::size_t i = 0; i < common; ++i) {
            if (parts[i] != other.parts[i]) return parts[i] <=> other.parts[i];
        }
        return parts.size() <=> other.parts.size();
    }
    bool operator==(const ReleaseVersion& other) const { return parts == other.parts; }
};

// Reads `version_str` after removing white space from both ends; throws UpdateError naming
// the text when it is not a version of the form above ("v1.0", "1..2", "1.0-beta", "").
ReleaseVersion _parse_version(std::string_view version_str);

}  // namespace quillory
