#include "support/fault_guards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillory::test {

UmaskGuard::UmaskGuard(mode_t mask) : _previous(::umask(mask)) {}

UmaskGuard::~UmaskGuard() { ::umask(_previous); }

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &_previous) != 0) {
        throw std::system_error(errno, std::generic_category(), "getrlimit");
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &_previous_action);
    rlimit limited = _previous;
    limited.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        throw std::system_error(errno, std::generic_category(), "setrlimit");
    }
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_previous);
    ::sigaction(SIGXFSZ, &_previous_action, nullptr);
}

NoFreeDescriptors::NoFreeDescriptors() {
    if (::getrlimit(RLIMIT_NOFILE, &_previous) != 0) {
        throw std::system_error(errno, std::generic_category(), "getrlimit");
    }
    // A new descriptor always takes the lowest free number: below it every one is in use.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest_free < 0) throw std::system_error(errno, std::generic_category(), "open /dev/null");
    ::close(lowest_free);
    rlimit limited = _previous;
    limited.rlim_cur = static_cast<rlim_t>(lowest_free);
    if (::setrlimit(RLIMIT_NOFILE, &limited) != 0) {
        throw std::system_error(errno, std::generic_category(), "setrlimit");
    }
}

NoFreeDescriptors::~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &_previous); }

}  // namespace quillory::test
