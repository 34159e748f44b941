/*
 * Finds the class name of the window in use by taking a starting window and climbing towards the
 * root until a window yields a name. The start is the window manager's active window, or else the
 * input focus. Windows can vanish between two requests, so all of them run under one error trap;
 * its first error stays recorded and makes the result empty.
 */
#include "platform_linux/x11/x11_active_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>

#include "platform_linux/x11/x11_display.h"
#include "platform_linux/x11/x11_error_trap.h"

namespace quillory {
namespace {

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};

// Deeper than any real window tree; guards against a malicious or broken server.
constexpr int MAX_TREE_DEPTH = 64;

Window net_active_window(Display* display, Window root) {
    // With True the atom is only looked up, not created; None means that no client has ever named
    // it.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None) return None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &remaining, &raw);
    // Takes ownership before the checks, so the buffer is also freed when they reject the
    // property. A stored window of 0 equals None and sends the caller to the input focus.
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (status != Success || type != XA_WINDOW || format != 32 || count != 1 || !data) return None;
    // Format-32 properties arrive as an array of longs.
    return static_cast<Window>(*reinterpret_cast<unsigned long*>(data.get()));
}

Window focused_window(Display* display) {
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    // PointerRoot is a special value and not a window that could be queried.
    return focus == PointerRoot ? None : focus;
}

bool read_class(Display* display, Window window, std::string& name) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    // Xlib allocates the two strings separately, so each needs its own XFree.
    std::unique_ptr<char, XFreeDeleter> instance(hint.res_name);
    std::unique_ptr<char, XFreeDeleter> klass(hint.res_class);
    if (klass && *klass) {
        name = klass.get();
    } else if (instance && *instance) {
        name = instance.get();
    }
    return !name.empty();
}

Window parent_of(Display* display, Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    // The root ends the climb, as it stands for no application. The child list is not used but
    // still has to be freed.
    return parent == root ? None : parent;
}

}  // namespace

std::string x11_active_window_class(Display* display) {
    if (!display) return {};
    X11ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    Window window = net_active_window(display, root);
    if (window == None || trap.sync() != 0) window = focused_window(display);
    std::string name;
    // A focused inner window often has no class of its own, so its ancestors are tried next. Focus
    // on the root itself skips the loop.
    for (int depth = 0; window != None && window != root && depth < MAX_TREE_DEPTH; ++depth) {
        if (read_class(display, window, name) || trap.sync() != 0) break;
        window = parent_of(display, window);
    }
    // A name already read is dropped too if any request under the trap failed.
    return trap.sync() != 0 ? std::string{} : name;
}

std::string x11_active_window_class() {
    const auto display = open_x11_display();
    return x11_active_window_class(display.get());
}

}  // namespace quillory
