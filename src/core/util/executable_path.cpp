#include "core/util/executable_path.h"

#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>  // libSystem's loader interface, not a framework

#include <cstdint>
#include <vector>
#endif

namespace quillory {

std::filesystem::path current_executable_path() {
    std::error_code error;
#ifdef __APPLE__
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    const auto path = std::filesystem::canonical(buffer.data(), error);
#else
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    return error ? std::filesystem::path{} : path;
}

}  // namespace quillory
