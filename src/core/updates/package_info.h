#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The `version` attribute of the <pkg-info> element of an installer package's PackageInfo
// file (what `pkgutil --expand` writes out). Throws UpdateError when there is no such
// element or attribute. The text is returned as written; the caller validates it as a
// release version.
std::string read_package_info_version(std::string_view package_info);

}  // namespace quillory
