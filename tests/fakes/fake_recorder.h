#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/audio/recorder.h"

namespace quillory::test {

// A recorder that behaves like the real one towards the controller: `stop` hands the clip
// to the completion callback in force before it returns, and not at all when empty.
class FakeRecorder final : public Recorder {
public:
    explicit FakeRecorder(AudioLevelCallback on_level = {}) : on_audio_level(std::move(on_level)) {}

    void start_listening() override;
    void start() override;
    std::optional<AudioClip> stop() override;
    std::string input_device_name() const override { return device_name; }

    AudioClip next_clip = AudioClip(16000, 0.25f);  // one second
    std::string device_name = "Built-in Microphone";
    std::function<void()> fail_on_listen;           // throws when set (microphone cannot open)
    std::function<void()> fail_on_start;            // throws when set
    std::function<void()> fail_after_delivery;      // runs after the clip is delivered (a reopen failing)
    AudioLevelCallback on_audio_level;
    int listen_calls = 0;
    int start_calls = 0;
    int stop_calls = 0;
    bool capturing = false;
};

}  // namespace quillory::test
