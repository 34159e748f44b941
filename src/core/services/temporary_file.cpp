#include "core/services/temporary_file.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace quillory {
namespace {

[[noreturn]] void raise_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                             const std::string& suffix) {
    std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps creates the file exclusively with permission 600.
    _fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (_fd < 0) {
        raise_errno("Could not create a temporary file in " + folder.string());
    }
    _path = std::filesystem::path(buffer.data());
}

TemporaryFile::~TemporaryFile() {
    if (_fd >= 0) {
        ::close(_fd);
    }
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
}

void TemporaryFile::write_and_close(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(_fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            raise_errno("Could not write " + _path.string());
        }
        written += static_cast<std::size_t>(n);
    }
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        raise_errno("Could not write " + _path.string());
    }
}

}  // namespace quillory
