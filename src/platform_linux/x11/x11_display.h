#pragma once

#include <memory>
#include <string>

#include <X11/Xlib.h>

namespace quillory {

struct X11DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// An owned connection to the X server, closed when dropped.
using X11DisplayPtr = std::unique_ptr<Display, X11DisplayCloser>;

// Opens `name`, or $DISPLAY when empty; null when the server cannot be reached.
inline X11DisplayPtr open_x11_display(const std::string& name = {}) {
    return X11DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

}  // namespace quillory
