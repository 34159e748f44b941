#include "support/fault_guards.h"

#include <sys/stat.h>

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

}  // namespace quillory::test
