#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/menu/status_menu.h"
#include "core/audio/microphone_policy.h"
#include "core/audio/recorder.h"
#include "core/platform/clock.h"
#include "core/platform/desktop.h"

namespace quillory {

// Where the microphone mode is kept; absent hooks: "keep_ready", 300 s, nothing stored.
struct MicrophoneHooks {
    std::function<MicrophoneMode()> get_mode;
    std::function<void(MicrophoneMode)> set_mode;
    std::function<Clock::duration()> idle_release;
};

// Applies the microphone policy to the recorder: opens the stream at start-up or at a press,
// closes it after a recording or when the idle time has run out (a main-thread timer), and
// switches mode when the user chooses another in the "Microphone" submenu. Main thread,
// except `notice_press`.
class MicrophoneControl : public std::enable_shared_from_this<MicrophoneControl> {
public:
    struct Services {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Recorder> recorder;
        MicrophoneHooks hooks;
        // Whether a press would start a recording (a key is set): only then does it open the
        // microphone ahead of the recording.
        std::function<bool()> press_records;
    };

    MicrophoneControl(StatusMenu& menu, Services services);
    ~MicrophoneControl();
    MicrophoneControl(const MicrophoneControl&) = delete;
    MicrophoneControl& operator=(const MicrophoneControl&) = delete;

    MicrophoneMode mode() const { return _policy.mode(); }
    const MicrophonePolicy& policy() const { return _policy; }

    // At construction of the controller: "Always Ready" opens the stream now and a failure
    // propagates; the other modes open nothing.
    void start_up();
    // Any thread, at a hotkey press or the menu's start: in the modes that release the
    // microphone, asks the main thread to open the stream at once, ahead of the queued start,
    // so the recording loses as little as it can. "Always Ready" has it open already.
    void notice_press();
    // The first step of every recording start: the stream is open when this returns
    // (throws when it cannot be opened).
    void recording_starting();
    // After every recording, stopped or failed: closes or keeps the stream, per the mode.
    void recording_ended();
    // The "Microphone" submenu: stores the mode, checks its item and applies it at once.
    void choose(MicrophoneMode mode);

private:
    void _press(Clock::time_point pressed_at);
    void _release_due();
    void _apply(MicrophonePolicy::Step step);
    void _sync_timer();
    void _cancel_timer();
    void _set_mode(MicrophoneMode mode);

    StatusMenu& _menu;
    Services _services;
    MicrophonePolicy _policy;
    std::optional<Desktop::TimerId> _release_timer;
    std::optional<Clock::time_point> _release_timer_for;
    std::atomic<bool> _opens_at_press{false};  // read by `notice_press` on any thread
};

}  // namespace quillory
