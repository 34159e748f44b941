#pragma once

#include <memory>

#include <X11/Xlib.h>

namespace quillory {

struct X11DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// An owned connection to the X server, closed when dropped.
using X11DisplayPtr = std::unique_ptr<Display, X11DisplayCloser>;

}  // namespace quillory
