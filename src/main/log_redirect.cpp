/*
 * Points the process's own stdout and stderr descriptors at a freshly emptied log, so C streams,
 * C++ streams and libraries writing to either descriptor all land there.
 */
#include "main/log_redirect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace quillory {

bool redirect_output_to_log(const std::filesystem::path& log_file, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(log_file.parent_path(), made);
    const int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // An older log may have been created with wider permissions.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // Text still buffered belongs to the old destination, so it has to leave before dup2 swaps the
    // descriptors underneath the streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const bool moved = ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
    if (!moved) error = std::strerror(errno);
    ::close(fd);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    return moved;
}

}  // namespace quillory
