/*
 * Claims the CLIPBOARD selection for a window that is never mapped, and turns down requests with a
 * SelectionNotify that names no property, which is how X reports a failed conversion. The claim is
 * made on construction; after that nothing is answered unless the caller watches the connection.
 */
#include "refusing_owner.h"

#include <X11/Xlib.h>

#include <stdexcept>

RefusingOwner::RefusingOwner() : _display(XOpenDisplay(nullptr)) {
    if (_display == nullptr) throw std::runtime_error("cannot open the X display");
    _window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(_display, XInternAtom(_display, "CLIPBOARD", False), _window, CurrentTime);
    // Waits until the server has processed the claim, so ownership is settled before the helper
    // replies "ok".
    XSync(_display, False);
}

RefusingOwner::~RefusingOwner() { XCloseDisplay(_display); }

int RefusingOwner::socket() const { return ConnectionNumber(_display); }

void RefusingOwner::answer_requests() {
    // Empties Xlib's queue completely: events already read into it would not make the socket
    // readable again.
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent refusal{};
        refusal.xselection.type = SelectionNotify;
        refusal.xselection.requestor = request.requestor;
        refusal.xselection.selection = request.selection;
        refusal.xselection.target = request.target;
        refusal.xselection.property = None;
        refusal.xselection.time = request.time;
        XSendEvent(_display, request.requestor, False, NoEventMask, &refusal);
    }
    XFlush(_display);
}
