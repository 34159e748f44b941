#pragma once

#include <filesystem>

namespace quillory {

// A new folder only its owner may enter (0700), named quillory_update_<random> in `parent`.
// It is removed with everything in it when the object goes away, unless kept.
class UpdateFolder {
public:
    // Throws UpdateError when the folder cannot be made.
    explicit UpdateFolder(const std::filesystem::path& parent);
    ~UpdateFolder();
    UpdateFolder(const UpdateFolder&) = delete;
    UpdateFolder& operator=(const UpdateFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    void keep() { _kept = true; }

private:
    std::filesystem::path _path;
    bool _kept = false;
};

}  // namespace quillory
