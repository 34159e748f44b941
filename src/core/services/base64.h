#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillory {

// Standard Base64 (RFC 4648 alphabet, "=" padding required). Line breaks are skipped; any
// other character outside the alphabet, or a bad length or padding, gives no value.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view encoded);

}  // namespace quillory
