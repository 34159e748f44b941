#pragma once

#include <string>

#include "platform_linux/backend_selection.h"

namespace quillory {

// The focused window's app id through `backend`: a Wayland app id ("foot", "org.gnome.Terminal")
// or an X11 class ("Code", "kitty"); "" when there is none or on any failure. Any thread.
std::string focused_app_id(FocusedAppBackend backend, const SessionEnvironment& environment);

// The same with the backend this session picks.
std::string focused_app_id();

}  // namespace quillory
