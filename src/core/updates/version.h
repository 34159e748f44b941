#pragma once

#include <compare>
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

    std::strong_ordering operator<=>(const ReleaseVersion& other) const { return parts <=> other.parts; }
    bool operator==(const ReleaseVersion& other) const { return parts == other.parts; }
};

// Reads `version_str` after removing white space from both ends; throws UpdateError naming
// the text when it is not a version of the form above ("v1.0", "1..2", "1.0-beta", "").
ReleaseVersion _parse_version(std::string_view version_str);

}  // namespace quillory
