#pragma once

#include "core/audio/audio_input.h"

#include <memory>

namespace quillory {

// AudioBackend over PortAudio. The library is initialised on first use (so building the
// recorder touches no device) and terminated once the backend and all its streams are gone;
// while no stream is open, asking for devices initialises it again, so that the recorder's
// next stream follows the devices as they are now.
class PortAudioBackend final : public AudioBackend {
public:
    PortAudioBackend();
    ~PortAudioBackend() override;
    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    std::optional<AudioDeviceInfo> default_input_device() override;
    std::vector<AudioDeviceInfo> devices() override;
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                        AudioBlockHandler handler) override;

    class Library;

private:
    const std::shared_ptr<Library>& _library();
    const std::shared_ptr<Library>& _fresh_library();

    std::shared_ptr<Library> _initialised;
};

}  // namespace quillory
