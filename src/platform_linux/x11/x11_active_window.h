#pragma once

#include <X11/Xlib.h>

#include <string>

namespace quillory {

// The WM_CLASS class name ("Code", "kitty", "thunderbird") of the window the user is
// working in: the one the window manager names in _NET_ACTIVE_WINDOW or, without a window
// manager, the window holding the input focus (or its nearest ancestor that has a
// WM_CLASS). Falls back to the instance name when the class is empty; "" when there is no
// such window or on any X error.
std::string x11_active_window_class(Display* display);

// The same on a short-lived connection of its own to $DISPLAY, so it may be called from
// any thread; "" when the display cannot be reached.
std::string x11_active_window_class();

}  // namespace quillory
