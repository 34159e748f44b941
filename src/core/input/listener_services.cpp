#include "core/input/listener_services.h"

#include <iostream>

namespace quillory {

LogLine stdout_log_line() {
    return [](const std::string& line) { std::cout << (line + "\n") << std::flush; };
}

}  // namespace quillory
