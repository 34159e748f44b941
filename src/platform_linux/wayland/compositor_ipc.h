#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// How long a focused-app query may take: it runs before each chord and in the dictation
// worker, and a compositor that does not answer must not hold either up.
inline constexpr std::chrono::milliseconds COMPOSITOR_IPC_TIMEOUT{300};

// The app id of the focused window in the reply to Sway's `get_tree`: its `app_id` (a native
// Wayland window), or for an XWayland window its X11 class (`window_properties.class`, the
// instance when the class is empty). "" when no window has focus; nullopt when the text is
// not a tree Sway would send.
std::optional<std::string> focused_app_in_sway_tree(std::string_view json);

// The class of the active window in the reply to Hyprland's `j/activewindow`; "" when no
// window is active, nullopt when the text is not such a reply.
std::optional<std::string> active_class_in_hyprland_reply(std::string_view json);

// Sway's focused app over its IPC socket (`socket_path`, from SWAYSOCK); "" on any failure.
std::string sway_focused_app(const std::string& socket_path,
                             std::chrono::milliseconds timeout = COMPOSITOR_IPC_TIMEOUT);

// Hyprland's active window over its request socket; "" on any failure.
std::string hyprland_active_app(const std::string& socket_path,
                                std::chrono::milliseconds timeout = COMPOSITOR_IPC_TIMEOUT);

// Where Hyprland's request socket lives for instance `signature`: under XDG_RUNTIME_DIR on
// current releases, under /tmp on older ones (the first that exists).
std::string hyprland_socket_path(const std::string& signature);

}  // namespace quillory
