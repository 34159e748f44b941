#include "platform_linux/x11/x11_reachable.h"

#include <cstdlib>

#include "platform_linux/x11/x11_display.h"

namespace quillory {

bool x11_server_reachable() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && open_x11_display() != nullptr;
}

}  // namespace quillory
