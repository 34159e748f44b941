#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace quillory {

// The JSON value held by `file`, or nullopt when the file is missing, cannot be read or does
// not hold valid JSON. Never throws.
std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file);

}  // namespace quillory
