#pragma once

#include <functional>
#include <optional>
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
    // The name of the input device the last stream was opened on; empty when unknown.
    virtual std::string input_device_name() const { return {}; }
};

}  // namespace quillory
