#include "core/util/json_file.h"

#include <fstream>
#include <array>
#include <string>

namespace quillory {

std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file) {
    try {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) return std::nullopt;
        std::string text;
        std::array<char, 8192> chunk{};
        while (stream.read(chunk.data(), chunk.size()) || stream.gcount() > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(stream.gcount()));
        }
        if (stream.bad()) return std::nullopt;
        auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // A directory in the file's place, an allocation failure on a huge file: unreadable.
        return std::nullopt;
    }
}

}  // namespace quillory
