#include "core/updates/update_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/updates/update_error.h"

namespace quillory {

UpdateFolder::UpdateFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "quillory_update_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {  // mkdtemp creates the folder with mode 0700
        throw UpdateError("Could not create a folder for the update in " + parent.string() + ": " +
                          std::generic_category().message(errno));
    }
    _path = name.data();
}

UpdateFolder::~UpdateFolder() {
    if (_kept) return;
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

}  // namespace quillory
