#pragma once

#include <functional>
#include <string>

namespace quillory::test {

// Runs `action` and returns everything it printed on standard output.
std::string capture_stdout(const std::function<void()>& action);

}  // namespace quillory::test
