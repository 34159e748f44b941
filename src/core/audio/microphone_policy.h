#pragma once

#include <optional>

#include "core/audio/microphone_mode.h"
#include "core/platform/clock.h"

namespace quillory {

// Decides when the microphone stream opens and closes, from the mode and what happens: the
// start of the app, a key press, the end of a recording, the idle time running out, the user
// choosing another mode. It holds no stream and no timer: each event returns the step to
// apply, and the moment of the pending idle release (adaptive mode) is `release_at`, for
// the caller to arm a timer. Time comes in as arguments, so it runs on virtual time.
class MicrophonePolicy {
public:
    // What to do with the stream now. Opening an open stream and closing a closed one do
    // nothing; closing also forgets the pre-roll.
    struct Step {
        bool open = false;
        bool close = false;
        friend bool operator==(const Step&, const Step&) = default;
    };

    MicrophonePolicy(MicrophoneMode mode, Clock::duration idle_release);

    MicrophoneMode mode() const { return _mode; }
    Clock::duration idle_release() const { return _idle_release; }
    // Whether the stream is opened again right after each recording, so the next one has
    // its pre-roll.
    bool listen_between_recordings() const { return _mode != MicrophoneMode::release_when_idle; }
    // When the idle stream is due to close (adaptive mode, no recording running); nullopt
    // when no release is pending.
    std::optional<Clock::time_point> release_at() const { return _release_at; }
    bool recording() const { return _recording; }

    Step start_up();
    // A key press that will start a recording: the stream opens before anything else, and
    // no release happens until that recording ends.
    Step press();
    Step recording_started();
    // The recording ended (stopped, or failed to start or stop).
    Step recording_ended(Clock::time_point now);
    // The release timer fired: closes the stream when the release is due and nothing has
    // happened since it was set.
    Step release_timer_fired(Clock::time_point now);
    Step choose(MicrophoneMode mode, Clock::time_point now);

private:
    MicrophoneMode _mode;
    Clock::duration _idle_release;
    bool _recording = false;
    std::optional<Clock::time_point> _release_at;
};

}  // namespace quillory
