#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/recorder.h"

namespace quillory::test {

// A recorder that behaves like the real one towards the controller: `stop` hands the clip
// to the completion callback in force before it returns, and not at all when empty. It
// keeps the state of its stream the way the real one does: open or closed, reopened by
// `stop` unless told not to listen between recordings, and whether the stream was already
// rolling before the recording began (so the clip has a pre-roll).
class FakeRecorder final : public Recorder {
public:
    explicit FakeRecorder(AudioLevelCallback on_level = {}) : on_audio_level(std::move(on_level)) {}

    void start_listening() override;
    void start() override;
    std::optional<AudioClip> stop() override;
    void listen_between_recordings(bool listen) override { listen_between = listen; }
    void open_for_press(Clock::time_point pressed_at) override;
    void stop_listening() override;
    bool is_listening() const override { return listening; }
    std::string input_device_name() const override { return device_name; }
    void cut_into_parts(bool on) override { cutting = on; }
    std::uint64_t recording_id() const override { return static_cast<std::uint64_t>(start_calls); }
    // Any thread: the parts of `next_clip` up to the cuts made so far, while it records.
    std::optional<AudioClip> take_part(std::uint64_t id, std::size_t from) const override;
    // The running recording has been cut at `position` of `next_clip` (any thread).
    void cut_at(std::size_t position);

    AudioClip next_clip = AudioClip(16000, 0.25f);  // one second
    std::string device_name = "Built-in Microphone";
    std::function<void()> fail_on_listen;           // throws when set (microphone cannot open)
    std::function<void()> fail_on_start;            // throws when set
    std::function<void()> fail_after_delivery;      // runs after the clip is delivered (a reopen failing)
    std::function<void()> on_stop_listening;        // runs while the stream is being closed
    AudioLevelCallback on_audio_level;
    int listen_calls = 0;
    int start_calls = 0;
    int stop_calls = 0;
    bool capturing = false;
    bool cutting = false;  // whether the recording now started is cut into parts

    bool listening = false;
    bool listen_between = true;
    int opens = 0;
    int closes = 0;
    std::vector<Clock::time_point> press_opens;  // the press time of each stream opened for a press
    // Per recording started: whether its stream was rolling before the press (a pre-roll).
    std::vector<bool> pre_roll;

private:
    void _open(bool rolling);
    mutable std::mutex _parts_lock;
    std::uint64_t _cut_recording = 0;  // the recording whose parts may be taken (0: none)
    AudioClip _cut_clip;
    std::vector<std::size_t> _cuts;
    bool _rolling = false;  // the open stream was already listening before the current press
};

}  // namespace quillory::test
