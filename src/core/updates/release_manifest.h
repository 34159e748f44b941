#pragma once

#include <string>

namespace quillory {

// The release manifest (releases.json): a JSON object whose string members `version` and
// `url` name the newest release and where to get it; other members are ignored.
struct ReleaseManifest {
    std::string version;  // "" when missing
    std::string url;      // "" when missing
};

// Throws UpdateError when `body` is not a JSON object or `version` or `url` is present but
// not a string.
ReleaseManifest read_release_manifest(const std::string& body);

}  // namespace quillory
