#pragma once

#include <chrono>
#include <string>

#include "platform_linux/wayland/compositor_ipc.h"

namespace quillory {

// The global of the compositor's list of windows (wlr foreign-toplevel management), which the
// wlroots compositors offer (river, labwc, Wayfire, niri, Sway...).
inline constexpr const char* FOREIGN_TOPLEVEL_MANAGER = "zwlr_foreign_toplevel_manager_v1";

// The app id of the activated window in that list, native and XWayland windows alike (an
// XWayland window shows its X11 class), asked over a short connection of our own. "" when no
// window is activated, when the compositor offers no such list, when there is no compositor
// to reach, or when it has not answered within `timeout`. Any thread.
std::string foreign_toplevel_focused_app(std::chrono::milliseconds timeout = COMPOSITOR_IPC_TIMEOUT);

}  // namespace quillory
