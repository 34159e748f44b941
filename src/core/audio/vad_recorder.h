#pragma once

#include "core/audio/audio_constants.h"
#include "core/audio/audio_input.h"
#include "core/audio/part_cutter.h"
#include "core/audio/pre_roll_buffer.h"
#include "core/audio/recorder.h"
#include "core/audio/voice_activity_detector.h"
#include "core/platform/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quillory {

// Owns the microphone. The input stream stays open from `start_listening` on, so a rolling
// pre-roll of the last second is always at hand and every recording begins with it; unless
// told not to listen between recordings, or to stop listening, when the stream closes and
// the next recording begins at the first sample its stream captures. While
// capturing, each block's level goes to `on_audio_level` and each 512-sample frame goes
// through the detector to track speech and trailing silence (which ends capture when
// `auto_stop` is on). Capture also ends by itself at `max_samples`.
//
// Threads: `start_listening`, `start` and `stop` run on the main thread; `_audio_callback`
// runs on the audio thread. `_lock` guards the pre-roll, the recording, its counters and the
// detector; `is_recording` is atomic. Each block joins the
// pre-roll and (while recording) the recording under one hold of the lock, so it is never
// recorded twice; its level is reported afterwards, outside the lock. In steady state the callback allocates nothing: the
// recording's storage is reserved up front and the pre-roll reuses its slots.
//
// When told to cut recordings into parts, the callback also passes each frame's verdict to a
// PartCutter and notes its latest cut (an index into the recording); `take_part` copies a
// finished part out under the lock, on the thread that asks.
class VADRecorder final : public Recorder {
public:
    struct Counters {
        std::int64_t total_samples = 0;
        std::int64_t silence_samples = 0;
        bool has_speech_started = false;
    };

    // Opens nothing. `backend` is the audio library to capture through (required: the
    // platform's, or a scripted one in tests); `clock` defaults to the system clock.
    explicit VADRecorder(std::shared_ptr<VoiceActivityDetector> vad, int silence_threshold_ms = 1500,
                         int sample_rate = 16000, RecordingCompleteCallback on_recording_complete = {},
                         AudioLevelCallback on_audio_level = {}, bool auto_stop = false,
                         int max_duration_seconds = MAX_RECORDING_SECONDS, std::shared_ptr<AudioBackend> backend = {},
                         std::shared_ptr<Clock> clock = {});
    ~VADRecorder() override;
    VADRecorder(const VADRecorder&) = delete;
    VADRecorder& operator=(const VADRecorder&) = delete;

    // Opens and starts the stream unless one is open. Throws AudioError ("No input audio
    // device found", or PortAudio's failure).
    void start_listening() override;
    // Begins a recording with the current pre-roll; opens a stream first when none is open.
    void start() override;
    // Waits until the recording has lasted MIN_RECORDING_SECONDS, ends capture, closes the
    // stream and opens a new one; delivers the clip (pre-roll included) to
    // `on_recording_complete` on this thread and returns it, or returns nothing when no block
    // was recorded. A stream that fails to stop or close, and a failed reopen, throw only after
    // the clip was delivered; after a failed stop the recorder stays closed until the next start.
    std::optional<AudioClip> stop() override;
    void listen_between_recordings(bool listen) override { _listen_between = listen; }
    void open_for_press(Clock::time_point pressed_at) override;
    void stop_listening() override;

    // The stream's callback: one buffer of mono samples.
    void _audio_callback(const float* samples, std::size_t frame_count);

    // Main thread, like start and stop.
    std::string input_device_name() const override { return _device_name; }
    void cut_into_parts(bool on) override { _cut_parts_requested = on; }
    std::uint64_t recording_id() const override;
    std::optional<AudioClip> take_part(std::uint64_t id, std::size_t from) const override;

    Counters counters() const;
    bool is_listening() const override { return _stream != nullptr; }
    // From the press to the first sample of the last stream opened for a press; nullopt
    // before one was captured. Main thread.
    std::optional<Clock::duration> press_to_first_sample() const;

    const std::shared_ptr<VoiceActivityDetector> vad;
    const int sample_rate;
    const std::int64_t silence_threshold_samples;
    const AudioLevelCallback on_audio_level;  // fixed: the audio thread reads it without a lock
    const bool auto_stop;
    const std::int64_t max_samples;
    std::atomic<bool> is_recording{false};

private:
    void _open_stream(bool capturing);
    void _close_stream();
    void _forget_pre_roll();
    void _report_press_to_first_sample();
    AudioDeviceInfo _choose_device();
    void _capture(std::span<const float> block);  // with _lock held
    void _evaluate_frames(std::span<const float> block);
    std::size_t _recording_capacity() const;

    const std::shared_ptr<AudioBackend> _backend;
    const std::shared_ptr<Clock> _clock;
    const Clock::duration _min_duration = std::chrono::seconds(MIN_RECORDING_SECONDS);
    const std::int64_t _pre_buffer_samples;

    mutable std::mutex _lock;
    // Guarded by _lock:
    std::vector<float> audio_buffer;  // the recording's blocks, joined as they arrive
    std::size_t _audio_blocks = 0;
    Counters _counters;
    PreRollBuffer _pre_buffer;
    bool _awaiting_first_block = false;  // of a stream opened for a press
    std::optional<Clock::time_point> _first_block_at;
    std::uint64_t _recording_id = 0;
    bool _cut_parts = false;  // for the recording now running
    PartCutter _cutter = PartCutter::at_rate(SAMPLE_RATE);
    std::size_t _latest_cut = 0;  // 0: none yet

    // Main thread only:
    std::optional<Clock::time_point> _start_time;  // absent until the first `start`
    std::unique_ptr<AudioInputStream> _stream;
    std::string _device_name;  // of the last stream opened; kept while it is closed
    bool _listen_between = true;
    bool _cut_parts_requested = false;  // for the recordings started from now on
    bool _in_recording = false;  // between `start` and `stop`, whatever capture did meanwhile
    std::optional<Clock::time_point> _pressed_at;  // of the last stream opened for a press
    bool _press_reported = true;
};

}  // namespace quillory
