#pragma once

namespace quillory {

// Whether an X server answers on DISPLAY (in a Wayland session: whether XWayland runs).
bool x11_server_reachable();

}  // namespace quillory
