#include "core/input/listener_services.h"

#include "core/util/log_line.h"

namespace quillory {

LogLine stdout_log_line() {
    return [](const std::string& line) { log_line(line); };
}

}  // namespace quillory
