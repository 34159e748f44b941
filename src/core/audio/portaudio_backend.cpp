#include "core/audio/portaudio_backend.h"

#include <portaudio.h>

#include <iostream>
#include <string>
#include <utility>

namespace quillory {

namespace {

std::string describe(PaError error) { return Pa_GetErrorText(error); }

// From the audio thread: the report itself must not throw either.
void report_failure(const char* what) noexcept {
    try {
        std::cout << "[Audio] Audio callback failed: " << what << std::endl;
    } catch (...) {
        // Nothing more can be said.
    }
}

void check(PaError error, const char* what) {
    if (error != paNoError) throw AudioError(std::string(what) + ": " + describe(error));
}

}  // namespace

// One Pa_Initialize, matched by one Pa_Terminate when the last owner lets go.
class PortAudioBackend::Library {
public:
    Library() { check(Pa_Initialize(), "Could not initialise PortAudio"); }
    ~Library() { Pa_Terminate(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

namespace {

struct PaStreamCloser {
    void operator()(PaStream* stream) const { Pa_CloseStream(stream); }
};
using StreamHandle = std::unique_ptr<PaStream, PaStreamCloser>;

class PortAudioInputStream final : public AudioInputStream {
public:
    PortAudioInputStream(std::shared_ptr<PortAudioBackend::Library> library, AudioBlockHandler handler,
                         std::size_t frames_per_buffer)
        : _library(std::move(library)), _handler(std::move(handler)), _silence(frames_per_buffer, 0.0f) {}

    ~PortAudioInputStream() override {
        // Closing a running stream aborts it, which cancels PortAudio's thread wherever it is;
        // stopping first lets the thread finish its buffer and leave on its own.
        if (_stream && Pa_IsStreamActive(_stream.get()) == 1) Pa_StopStream(_stream.get());
    }

    void open(const InputStreamRequest& request) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(request.device);
        if (info == nullptr) throw AudioError("Invalid audio input device " + std::to_string(request.device));
        PaStreamParameters parameters{};
        parameters.device = request.device;
        parameters.channelCount = 1;
        parameters.sampleFormat = paFloat32;
        // Low latency: the stream is closed at every stop, and whatever the device still
        // buffers then is lost, so the less it holds the less of the user's last word goes.
        parameters.suggestedLatency = info->defaultLowInputLatency;
        PaStream* stream = nullptr;
        check(Pa_OpenStream(&stream, &parameters, nullptr, request.sample_rate,
                            static_cast<unsigned long>(request.frames_per_buffer), paNoFlag, &PortAudioInputStream::callback,
                            this),
              "Could not open the audio input stream");
        _stream.reset(stream);
    }

    void start() override { check(Pa_StartStream(_stream.get()), "Could not start the audio input stream"); }

    void stop() override { check(Pa_StopStream(_stream.get()), "Could not stop the audio input stream"); }

    void close() override {
        PaStream* stream = _stream.release();
        if (stream != nullptr) check(Pa_CloseStream(stream), "Could not close the audio input stream");
    }

private:
    static int callback(const void* input, void* /*output*/, unsigned long frame_count,
                        const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags /*status*/, void* user) {
        auto* self = static_cast<PortAudioInputStream*>(user);
        const auto* samples = static_cast<const float*>(input);
        // PortAudio may hand over no buffer after an overflow: treat it as silence.
        if (samples == nullptr) {
            if (frame_count > self->_silence.size()) return paContinue;
            samples = self->_silence.data();
        }
        try {
            self->_handler(samples, frame_count);
            return paContinue;
        } catch (const std::exception& e) {
            // Nothing may unwind into PortAudio; a failing handler ends this stream. The next
            // `stop` closes it and opens a fresh one.
            report_failure(e.what());
            return paAbort;
        } catch (...) {
            report_failure("an unknown failure");
            return paAbort;
        }
    }

    std::shared_ptr<PortAudioBackend::Library> _library;  // outlives the stream handle below
    AudioBlockHandler _handler;
    std::vector<float> _silence;
    StreamHandle _stream;
};

}  // namespace

PortAudioBackend::PortAudioBackend() = default;
PortAudioBackend::~PortAudioBackend() = default;

const std::shared_ptr<PortAudioBackend::Library>& PortAudioBackend::_library() {
    if (!_initialised) _initialised = std::make_shared<Library>();
    return _initialised;
}

// PortAudio reads the list of devices once, in Pa_Initialize: a microphone connected later, a
// new default input or a removed device stay unknown until it is initialised again. When no
// stream holds the library (between closing the old stream and opening the next), a question
// about devices starts it afresh.
const std::shared_ptr<PortAudioBackend::Library>& PortAudioBackend::_fresh_library() {
#if defined(__APPLE__)
    // Only Core Audio's list goes stale this way. On Linux PortAudio serves ALSA, whose plugins
    // would be unloaded and loaded again at every question, leaking their configuration.
    if (_initialised && _initialised.use_count() == 1) _initialised.reset();  // Pa_Terminate
#endif
    return _library();
}

std::optional<AudioDeviceInfo> PortAudioBackend::default_input_device() {
    _fresh_library();
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice || index < 0) return std::nullopt;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) return std::nullopt;
    return AudioDeviceInfo{index, info->name ? info->name : "", info->maxInputChannels};
}

std::vector<AudioDeviceInfo> PortAudioBackend::devices() {
    _fresh_library();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) throw AudioError("Could not list audio devices: " + describe(count));
    std::vector<AudioDeviceInfo> result;
    for (PaDeviceIndex index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info == nullptr) continue;
        result.push_back({index, info->name ? info->name : "", info->maxInputChannels});
    }
    return result;
}

std::unique_ptr<AudioInputStream> PortAudioBackend::open_input_stream(const InputStreamRequest& request,
                                                                      AudioBlockHandler handler) {
    auto stream = std::make_unique<PortAudioInputStream>(_library(), std::move(handler), request.frames_per_buffer);
    stream->open(request);
    return stream;
}

}  // namespace quillory
