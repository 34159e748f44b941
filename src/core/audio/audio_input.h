#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillory {

// An audio-library failure (opening, starting, stopping or closing a stream, no device).
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AudioDeviceInfo {
    int index = 0;
    std::string name;
    int max_input_channels = 0;
};

// Receives each buffer of a mono 32-bit float input stream on the audio thread. The samples
// are valid only during the call.
using AudioBlockHandler = std::function<void(const float* samples, std::size_t frame_count)>;

struct InputStreamRequest {
    int device = 0;
    int sample_rate = 16000;
    std::size_t frames_per_buffer = 512;
    // Deliver every block as soon as it is recorded from the first one on, as after
    // `set_capturing(true)`: a stream opened for a recording that is about to start.
    bool capturing = false;
};

// An open input stream. Destroying it closes it (waiting for a running handler to return).
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    // Capturing: every block should arrive as soon as it is recorded. Not capturing, the
    // library may hand blocks over in batches, which wakes both processes far less often;
    // the blocks themselves stay the same and none is lost. Libraries without the choice
    // ignore it.
    virtual void set_capturing(bool /*capturing*/) {}
};

// The few audio-library operations the recorder needs. The app uses the desktop's sound
// server on Linux (PulseAudioBackend, which PipeWire serves too) and PortAudioBackend
// elsewhere; tests script one to drive the recorder deterministically.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // The default input device, or nothing when there is none or the library cannot say.
    virtual std::optional<AudioDeviceInfo> default_input_device() = 0;
    // Every device, in index order.
    virtual std::vector<AudioDeviceInfo> devices() = 0;
    // Opens (without starting) a one-channel 32-bit float input stream that calls `handler`
    // with every buffer.
    virtual std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                                AudioBlockHandler handler) = 0;
};

}  // namespace quillory
