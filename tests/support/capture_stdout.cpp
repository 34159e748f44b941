#include "support/capture_stdout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quillory::test {

std::string capture_stdout(const std::function<void()>& action) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace quillory::test
