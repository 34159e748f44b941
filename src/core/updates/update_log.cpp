#include "core/updates/update_log.h"

#include <cstdio>

namespace quillory {

UpdateLog UpdateLog::standard(bool show_information) {
    return UpdateLog([show_information](LogLevel level, const std::string& text) {
        if (level == LogLevel::information && !show_information) return;
        const std::string line = (level == LogLevel::warning ? "[Updater] WARNING: " : "[Updater] INFO: ") + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);  // one call: lines never interleave
        std::fflush(stderr);
    });
}

}  // namespace quillory
