/*
 * Fetches one clipboard format over a short-lived X connection: it asks the owner to convert the
 * selection, waits for the notice, then copies the property the owner wrote on the window. An
 * empty string and nullopt mean different things, so callers can tell "nothing there" from "could
 * not be read".
 */
#include "x_clipboard_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Waits for the SelectionNotify that answers our request on `window`.
bool wait_for_answer(Display* display, Window window, int timeout_ms, XEvent& answer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Xlib may already hold events in its queue, which `poll` cannot see, so the queue is
        // emptied before waiting on the socket.
        while (XPending(display) > 0) {
            XNextEvent(display, &answer);
            if (answer.type == SelectionNotify && answer.xselection.requestor == window) return true;
        }
        // Computed anew on each turn, so unrelated events do not extend the wait: after 1200 of
        // 5000 ms, the next poll gets at most 3800.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        poll(&socket, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

std::optional<std::string> read_clipboard_target(const std::string& target, int timeout_ms) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    Display* x = display.get();
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const Atom wanted = XInternAtom(x, target.c_str(), False);
    const Atom property = XInternAtom(x, "QUILLORY_TEST_READ", False);
    const Atom incr = XInternAtom(x, "INCR", False);
    if (XGetSelectionOwner(x, clipboard) == None) return std::string();
    XConvertSelection(x, clipboard, wanted, property, window, CurrentTime);
    XFlush(x);
    XEvent answer{};
    if (!wait_for_answer(x, window, timeout_ms, answer)) return std::nullopt;
    if (answer.xselection.property == None) return std::string();  // not offered
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 24 allows up to 64 MiB.
    if (XGetWindowProperty(x, window, property, 0, 1L << 24, True, AnyPropertyType, &type, &format, &items, &left, &data) !=
        Success) {
        return std::nullopt;
    }
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (type == incr) return std::nullopt;
    // Xlib hands out format 32 items as C longs, whatever their size: with 8-byte longs, 3 items
    // take 24 bytes, while 5 items of format 8 take 5.
    const std::size_t bytes = items * static_cast<std::size_t>(format == 32 ? sizeof(long) : format / 8);
    return std::string(reinterpret_cast<const char*>(data), bytes);
}
