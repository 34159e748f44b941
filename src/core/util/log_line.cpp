#include "core/util/log_line.h"

#include <cstdio>
#include <string>

namespace quillory {

void log_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quillory
