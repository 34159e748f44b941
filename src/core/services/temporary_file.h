#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace quillory {

// A new file with a unique name (prefix + random part + suffix) in `folder`, readable only
// by the user. The file is deleted when the object dies; a failed deletion is ignored.
class TemporaryFile {
public:
    // Throws std::system_error when the file cannot be created.
    TemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                  const std::string& suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;

    const std::filesystem::path& path() const { return _path; }

    // Writes all of `bytes` and closes the file. Throws std::system_error on failure.
    void write_and_close(std::span<const std::uint8_t> bytes);

private:
    std::filesystem::path _path;
    int _fd = -1;
};

}  // namespace quillory
