#pragma once

#include "core/platform/clock.h"

namespace quillory {

// A Clock whose waits on the GUI thread keep answering the window system. On X11 the
// clipboard content this process offers is handed over by its own event loop, so while the
// text insertion pauses for the target application to paste, the GUI thread must keep
// serving those requests. Timers, user input and socket notifiers stay queued during the
// wait, so none of the app's own timed work (such as its event-queue drain) runs inside it.
// Off the GUI thread it sleeps like the system clock.
class QtServingClock final : public Clock {
public:
    time_point now() const override;
    void sleep_for(duration d) override;
};

}  // namespace quillory
