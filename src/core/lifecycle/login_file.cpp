#include "core/lifecycle/login_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillory::login_file {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& file, int error) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

}  // namespace

bool is_present(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

void write(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    constexpr mode_t kDefaultMode = 0666;  // narrowed by the user's umask, like any new file
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kDefaultMode);
    if (fd < 0) fail("cannot open for writing", file, errno);
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail("cannot write", file, error);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) fail("cannot write", file, errno);
}

void remove(const std::filesystem::path& file) {
    // unlink rather than std::filesystem::remove, which would also delete an empty folder.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("cannot delete", file, errno);
}

}  // namespace quillory::login_file
