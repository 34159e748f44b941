#include "core/audio/vad_recorder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace quillory {
namespace {

constexpr auto STOP_SETTLE_TIME = std::chrono::milliseconds(20);

// Level for the recording overlay: ten times the block's RMS, capped at 1.
float level_of(std::span<const float> block) {
    double sum = 0.0;
    for (const float sample : block) sum += static_cast<double>(sample) * sample;
    const double rms = std::sqrt(sum / static_cast<double>(block.size()));
    return static_cast<float>(std::min(1.0, 10.0 * rms));
}

}  // namespace

VADRecorder::VADRecorder(std::shared_ptr<VoiceActivityDetector> vad_, int silence_threshold_ms, int sample_rate_,
                         RecordingCompleteCallback on_recording_complete_, AudioLevelCallback on_audio_level_,
                         bool auto_stop_, int max_duration_seconds, std::shared_ptr<AudioBackend> backend,
                         std::shared_ptr<Clock> clock)
    : vad(std::move(vad_)),
      sample_rate(sample_rate_),
      silence_threshold_samples(static_cast<std::int64_t>(silence_threshold_ms) * sample_rate_ / 1000),
      on_audio_level(std::move(on_audio_level_)),
      auto_stop(auto_stop_),
      max_samples(static_cast<std::int64_t>(max_duration_seconds) * sample_rate_),
      _backend(std::move(backend)),
      _clock(clock ? std::move(clock) : system_clock()),
      _pre_buffer_samples(static_cast<std::int64_t>(1.0 * sample_rate_)),
      _pre_buffer(static_cast<std::size_t>(std::max<std::int64_t>(_pre_buffer_samples, 0)), FRAME_SIZE) {
    if (!vad) throw std::invalid_argument("VADRecorder needs a voice-activity detector");
    if (!_backend) throw std::invalid_argument("VADRecorder needs an audio backend");
    on_recording_complete = std::move(on_recording_complete_);
    audio_buffer.reserve(_recording_capacity());
    _cutter = PartCutter::at_rate(sample_rate);
}

// Room for the longest recording: the pre-roll, then blocks up to and including the one that
// reaches the cap. Untouched pages cost no memory until a long recording uses them.
std::size_t VADRecorder::_recording_capacity() const {
    return static_cast<std::size_t>(std::max<std::int64_t>(max_samples, 0) + _pre_buffer_samples) + 2 * FRAME_SIZE;
}

VADRecorder::~VADRecorder() {
    is_recording = false;
    _stream.reset();  // waits for a running callback, which touches this object
}

void VADRecorder::start_listening() {
    if (!_stream) _open_stream(false);
}

void VADRecorder::open_for_press(Clock::time_point pressed_at) {
    if (_stream) return;
    {
        std::lock_guard lock(_lock);
        _awaiting_first_block = true;
        _first_block_at.reset();
    }
    _pressed_at = pressed_at;
    _press_reported = false;
    _open_stream(true);
}

void VADRecorder::stop_listening() {
    if (_in_recording) return;
    _close_stream();
    _forget_pre_roll();
}

// A closed microphone hears nothing: what the pre-roll held is from before it closed, and no
// later recording may begin with it.
void VADRecorder::_forget_pre_roll() {
    std::lock_guard lock(_lock);
    _pre_buffer.clear();
}

std::optional<Clock::duration> VADRecorder::press_to_first_sample() const {
    std::lock_guard lock(_lock);
    if (!_pressed_at || !_first_block_at) return std::nullopt;
    return *_first_block_at - *_pressed_at;
}

void VADRecorder::_report_press_to_first_sample() {
    if (_press_reported) return;
    const auto delay = press_to_first_sample();
    if (!delay) return;
    _press_reported = true;
    std::cout << "[Audio] Microphone opened at the press: first sample after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(*delay).count() << " ms" << std::endl;
}

void VADRecorder::_open_stream(bool capturing) {
    const AudioDeviceInfo device = _choose_device();
    InputStreamRequest request{device.index, sample_rate, FRAME_SIZE};
    request.capturing = capturing;
    auto stream = _backend->open_input_stream(
        request, [this](const float* samples, std::size_t frame_count) { _audio_callback(samples, frame_count); });
    stream->start();
    _stream = std::move(stream);
    _device_name = device.name;
}

void VADRecorder::_close_stream() {
    if (!_stream) return;
    auto stream = std::move(_stream);  // absent from here on, even when stopping fails
    stream->stop();
    stream->close();
}

AudioDeviceInfo VADRecorder::_choose_device() {
    if (auto device = _backend->default_input_device()) return *device;
    for (const auto& device : _backend->devices()) {
        if (device.max_input_channels > 0) {
            std::cout << "[Audio] Using input device " << device.index << ": " << device.name << std::endl;
            return device;
        }
    }
    throw AudioError("No input audio device found");
}

void VADRecorder::start() {
    const auto now = _clock->now();
    {
        // Everything a new recording resets happens under the lock, and capture is switched
        // on before the lock is released: a block arriving meanwhile waits and then joins this
        // recording right after the pre-roll, so no block falls between the two.
        std::lock_guard lock(_lock);
        vad->reset();
        _counters = Counters{};
        _start_time = now;
        audio_buffer.clear();
        _pre_buffer.append_to(audio_buffer);
        _audio_blocks = _pre_buffer.block_count();
        ++_recording_id;
        _cut_parts = _cut_parts_requested;
        _cutter.reset();
        _latest_cut = 0;
        is_recording = true;
    }
    _in_recording = true;
    // A closed microphone opens now, for this recording: it begins at the first sample.
    if (!_stream) open_for_press(now);
    // Blocks the server still holds from before the press arrive now and join the recording.
    _stream->set_capturing(true);
}

std::optional<AudioClip> VADRecorder::stop() {
    if (_start_time) {
        const auto elapsed = _clock->now() - *_start_time;
        if (elapsed < _min_duration) _clock->sleep_for(_min_duration - elapsed);
    }
    is_recording = false;
    _in_recording = false;
    _clock->sleep_for(STOP_SETTLE_TIME);
    // A stream the server will not stop (it restarted, a headset switched profiles) must not
    // cost the recording: the clip is delivered first and the failure reported after it.
    std::exception_ptr close_failure;
    try {
        _close_stream();
    } catch (...) {
        close_failure = std::current_exception();
    }
    _report_press_to_first_sample();

    // The clip leaves by move; the next recording gets fresh storage of the same size, reserved
    // here on the main thread so that the audio callback never allocates.
    std::vector<float> fresh;
    fresh.reserve(_recording_capacity());
    std::optional<AudioClip> clip;
    {
        std::lock_guard lock(_lock);
        if (_audio_blocks > 0) clip = std::move(audio_buffer);
        audio_buffer = std::move(fresh);
        _audio_blocks = 0;
        _latest_cut = 0;  // the parts are the clip's now
    }
    if (clip && on_recording_complete) on_recording_complete(*clip);
    if (close_failure) std::rethrow_exception(close_failure);  // closed; the next start opens anew
    if (_listen_between) {
        start_listening();
    } else {
        _forget_pre_roll();
    }
    return clip;
}

void VADRecorder::_audio_callback(const float* samples, std::size_t frame_count) {
    if (samples == nullptr || frame_count == 0) return;
    const std::span<const float> block(samples, frame_count);
    bool captured = false;
    {
        // The pre-roll and the recording take the block under one lock: a `start` that
        // copies the pre-roll sees this block either in it (and the recording does not take
        // it again) or not at all (and the recording takes it after the pre-roll).
        std::lock_guard lock(_lock);
        if (_awaiting_first_block) {
            _awaiting_first_block = false;
            _first_block_at = _clock->now();
        }
        _pre_buffer.push(block);
        if (is_recording) {
            captured = true;
            _capture(block);
        }
    }
    if (captured && on_audio_level) on_audio_level(level_of(block));
}

void VADRecorder::_capture(std::span<const float> block) {
    audio_buffer.insert(audio_buffer.end(), block.begin(), block.end());
    ++_audio_blocks;
    _counters.total_samples += static_cast<std::int64_t>(block.size());
    if (_counters.total_samples >= max_samples) {
        is_recording = false;  // the block that reaches the cap is kept but not evaluated
        return;
    }
    _evaluate_frames(block);
    if (auto_stop && _counters.has_speech_started && _counters.silence_samples >= silence_threshold_samples)
        is_recording = false;
}

void VADRecorder::_evaluate_frames(std::span<const float> block) {
    // The block is already in the recording: it ends at the recording's end.
    const std::size_t block_start = audio_buffer.size() - block.size();
    std::size_t offset = 0;
    for (; offset + FRAME_SIZE <= block.size(); offset += FRAME_SIZE) {
        const bool speech = vad->is_speech(block.subspan(offset, FRAME_SIZE));
        if (speech) {
            _counters.has_speech_started = true;
            _counters.silence_samples = 0;
        } else if (_counters.has_speech_started) {
            _counters.silence_samples += static_cast<std::int64_t>(FRAME_SIZE);
        }
        if (!_cut_parts) continue;
        const auto frame_end = static_cast<std::int64_t>(block_start + offset + FRAME_SIZE);
        if (const auto cut = _cutter.observe(speech, static_cast<std::int64_t>(FRAME_SIZE), frame_end))
            _latest_cut = static_cast<std::size_t>(*cut);
    }
    // A short tail is not judged; it only lengthens a silence already under way.
    const std::size_t remainder = block.size() - offset;
    if (remainder > 0 && _counters.has_speech_started && _counters.silence_samples > 0)
        _counters.silence_samples += static_cast<std::int64_t>(remainder);
}

std::uint64_t VADRecorder::recording_id() const {
    std::lock_guard lock(_lock);
    return _recording_id;
}

std::optional<AudioClip> VADRecorder::take_part(std::uint64_t id, std::size_t from) const {
    // A copy under the lock: a 20 s part is about a megabyte, a fraction of a millisecond,
    // and the callback that waits meanwhile has 32 ms for its block.
    std::lock_guard lock(_lock);
    if (id != _recording_id || _latest_cut <= from || _latest_cut > audio_buffer.size()) return std::nullopt;
    return AudioClip(audio_buffer.begin() + static_cast<std::ptrdiff_t>(from),
                     audio_buffer.begin() + static_cast<std::ptrdiff_t>(_latest_cut));
}

VADRecorder::Counters VADRecorder::counters() const {
    std::lock_guard lock(_lock);
    return _counters;
}

}  // namespace quillory
