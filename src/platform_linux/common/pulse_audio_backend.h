#pragma once

#include "core/audio/audio_input.h"

#include <chrono>
#include <memory>

namespace quillory {

// AudioBackend over the desktop's sound server in its own protocol (libpulse; PipeWire
// serves it too). Devices are the server's sources, named by their description. While the
// recorder is not capturing, the server hands audio over in batches of IDLE_BATCH, so that
// neither process wakes for every 32 ms block; capturing, each block comes as soon as it is
// recorded. A sink's monitor is the exception: it always delivers at once (changing its
// latency while the sink plays cuts what it captures). The connection is made on first use
// and made again when the server went away.
class PulseAudioBackend final : public AudioBackend {
public:
    static constexpr std::chrono::milliseconds IDLE_BATCH{250};

    PulseAudioBackend();
    ~PulseAudioBackend() override;
    PulseAudioBackend(const PulseAudioBackend&) = delete;
    PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

    std::optional<AudioDeviceInfo> default_input_device() override;
    std::vector<AudioDeviceInfo> devices() override;
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                        AudioBlockHandler handler) override;

    class Connection;

private:
    std::shared_ptr<Connection> _connection();

    std::shared_ptr<Connection> _current;
};

}  // namespace quillory
