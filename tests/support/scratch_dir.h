#pragma once

#include <filesystem>
#include <string>

namespace quillory::test {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

// Small file helpers for assertions. They throw on failure, which fails the test.
std::string read_file(const std::filesystem::path& file);
// The content of a file another process writes (a log): "" while it does not exist yet.
std::string read_text_if_any(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);
// The permission bits (e.g. 0600) of `file`, without following a final symlink.
unsigned file_mode(const std::filesystem::path& file);

}  // namespace quillory::test
