#pragma once

#include <string>

namespace quillory {

// A random (version 4, RFC 4122 variant) UUID in canonical form: 36 characters, lower-case
// hex digits in groups of 8-4-4-4-12 joined by hyphens.
std::string random_uuid_v4();

}  // namespace quillory
