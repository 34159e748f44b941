#pragma once

#include <X11/Xlib.h>

namespace quillory {

// Fences X requests that may fail: while a trap lives, protocol errors raised on this
// thread are recorded instead of reaching Xlib's default handler (which ends the
// process). Xlib's error handler is process-wide, so traps are installed one at a time;
// errors from other threads go on to the handler that was there before.
//
//   X11ErrorTrap trap(display);
//   XISelectEvents(...);
//   if (const int code = trap.sync()) ...  // first error code, 0 when none
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request so far; returns the first error
    // code seen since the trap was set (0 for none).
    int sync();

private:
    static int _on_error(Display* display, XErrorEvent* event);

    Display* _display;
    int _first_error = 0;
    XErrorHandler _previous = nullptr;
    X11ErrorTrap* _outer = nullptr;
};

}  // namespace quillory
