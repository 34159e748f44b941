#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/platform/clock.h"
#include <string>
#include <vector>

namespace quillory {

// A recorded clip: mono 32-bit float samples at 16 kHz, nominally within -1..+1.
using AudioClip = std::vector<float>;
using RecordingCompleteCallback = std::function<void(AudioClip)>;
using AudioLevelCallback = std::function<void(float)>;

// What the controller needs of the recorder. VADRecorder is the one real implementation;
// controller tests use a fake.
class Recorder {
public:
    virtual ~Recorder() = default;

    // Called by `stop` on the caller's thread with the finished clip (never when empty).
    // A plain settable member: the controller swaps it per recording mode.
    RecordingCompleteCallback on_recording_complete;

    virtual void start_listening() = 0;
    virtual void start() = 0;
    virtual std::optional<AudioClip> stop() = 0;

    // Whether `stop` opens a new stream for the next recording's pre-roll (the default) or
    // leaves the microphone closed.
    virtual void listen_between_recordings(bool listen) = 0;
    // Opens the stream for a key press, unless one is open; it delivers every block at once
    // from the first. `pressed_at` is when the press was noticed: the time from it to the first
    // captured sample is reported. Throws like `start_listening`.
    virtual void open_for_press(Clock::time_point pressed_at) = 0;
    // Closes the stream and forgets the pre-roll, unless a recording runs.
    virtual void stop_listening() = 0;
    virtual bool is_listening() const = 0;
    // The name of the input device the last stream was opened on; empty when unknown.
    virtual std::string input_device_name() const { return {}; }

    // Long dictations: whether the recordings started from now on are cut into parts at
    // pauses while they run (see PartCutter). Main thread, before `start`.
    virtual void cut_into_parts(bool /*on*/) {}
    // Names the recording begun by the last `start`: a number that changes at every start.
    // Main thread.
    virtual std::uint64_t recording_id() const { return 0; }
    // Any thread: a copy of the samples of recording `id` from `from` up to its latest cut,
    // while it runs and when that cut lies beyond `from`; nothing otherwise. The samples are
    // those the clip delivered by `stop` holds at the same positions.
    virtual std::optional<AudioClip> take_part(std::uint64_t /*id*/, std::size_t /*from*/) const { return std::nullopt; }
};

}  // namespace quillory
