#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>

namespace quillory::test {

// Sets the process umask for the guard's lifetime (e.g. 0 to show that a file's mode does
// not depend on it).
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask);
    ~UmaskGuard();
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t _previous;
};

// Limits the size of any file this process writes (RLIMIT_FSIZE) for the guard's lifetime,
// so writes beyond `bytes` fail with EFBIG as on a full disk. Works for root too, where
// permission denials do not. SIGXFSZ is ignored meanwhile so the write fails instead of
// killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _previous{};
    struct sigaction _previous_action {};
};

// Leaves this process no descriptor to open for the guard's lifetime (RLIMIT_NOFILE lowered
// to the lowest free descriptor), so every open fails with EMFILE as when a busy process has
// run out. Works for root too.
class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors();
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    rlimit _previous{};
};

}  // namespace quillory::test
