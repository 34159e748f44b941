/*
 * Turns events into open or close steps from three fields: the mode, whether a recording runs, and
 * the moment of a pending release. A press or a recording's start withdraws that moment; in
 * adaptive mode a recording's end sets a new one. The timer event closes only when the moment
 * still stands and has come.
 */
#include "core/audio/microphone_policy.h"

namespace quillory {

MicrophonePolicy::MicrophonePolicy(MicrophoneMode mode, Clock::duration idle_release)
    : _mode(mode), _idle_release(idle_release) {}

MicrophonePolicy::Step MicrophonePolicy::start_up() { return {.open = _mode == MicrophoneMode::keep_ready}; }

MicrophonePolicy::Step MicrophonePolicy::press() {
    _release_at.reset();
    return {.open = true};
}

MicrophonePolicy::Step MicrophonePolicy::recording_started() {
    _recording = true;
    _release_at.reset();
    return {.open = true};
}

MicrophonePolicy::Step MicrophonePolicy::recording_ended(Clock::time_point now) {
    _recording = false;
    switch (_mode) {
        case MicrophoneMode::keep_ready: return {};
        case MicrophoneMode::release_when_idle: return {.close = true};
        case MicrophoneMode::adaptive: _release_at = now + _idle_release; return {};
    }
    return {};
}

MicrophonePolicy::Step MicrophonePolicy::release_timer_fired(Clock::time_point now) {
    // A timer armed earlier may fire after the moment was withdrawn or moved, and then changes
    // nothing. With a release due at 400 s, firing at 399 s is ignored and at 400 s closes.
    if (_mode != MicrophoneMode::adaptive || _recording || !_release_at || now < *_release_at) return {};
    _release_at.reset();
    return {.close = true};
}

MicrophonePolicy::Step MicrophonePolicy::choose(MicrophoneMode mode, Clock::time_point now) {
    _mode = mode;
    _release_at.reset();
    switch (mode) {
        case MicrophoneMode::keep_ready: return {.open = true};
        // A running recording keeps its stream; it closes when the recording ends.
        case MicrophoneMode::release_when_idle: return {.close = !_recording};
        case MicrophoneMode::adaptive:
            // During a recording, `recording_ended` sets the moment instead.
            if (!_recording) _release_at = now + _idle_release;
            return {};
    }
    return {};
}

}  // namespace quillory
