#include "platform_linux/x11/x11_error_trap.h"

#include <atomic>
#include <mutex>

namespace quillory {
namespace {

// Xlib keeps one error handler for the whole process: installing and restoring it must
// not interleave between threads. This lock is the only process-wide state here.
std::recursive_mutex& handler_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// The handler that was installed before the outermost trap, for errors of other threads.
std::atomic<XErrorHandler>& handler_before_traps() {
    static std::atomic<XErrorHandler> handler{nullptr};
    return handler;
}

// The trap active on this thread (Xlib calls the handler on the thread that syncs).
thread_local X11ErrorTrap* current_trap = nullptr;

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : _display(display) {
    handler_lock().lock();
    _outer = current_trap;
    current_trap = this;
    XSync(_display, False);  // errors of earlier requests are not ours
    _first_error = 0;
    _previous = XSetErrorHandler(&X11ErrorTrap::_on_error);
    if (!_outer) handler_before_traps().store(_previous);
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(_display, False);
    XSetErrorHandler(_previous);
    current_trap = _outer;
    handler_lock().unlock();
}

int X11ErrorTrap::sync() {
    XSync(_display, False);
    return _first_error;
}

int X11ErrorTrap::_on_error(Display* display, XErrorEvent* event) {
    X11ErrorTrap* trap = current_trap;
    if (trap && trap->_display == display) {
        if (trap->_first_error == 0) trap->_first_error = event->error_code;
        return 0;
    }
    const XErrorHandler previous = handler_before_traps().load();
    return previous ? previous(display, event) : 0;
}

}  // namespace quillory
