#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace quillory {

// The largest store file that is read; a real one holds a few kilobytes.
inline constexpr std::size_t MAX_JSON_FILE_BYTES = 1024 * 1024;

// The JSON value held by `file`, or nullopt when the file is missing or cannot be read, is
// not a regular file (a FIFO, a device, a folder, also behind a link), is larger than
// MAX_JSON_FILE_BYTES, does not hold valid JSON or nests deeper than MAX_JSON_NESTING.
// Never blocks on what it opens and never throws.
std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file);

}  // namespace quillory
