#pragma once

// Scripted stand-ins for the recorder's surroundings: a detector that answers from a
// predicate, an audio backend whose streams are driven by hand, and a virtual clock whose
// passing time delivers one block every 32 ms, as a real stream would.
#include "core/audio/audio_input.h"
#include "core/audio/voice_activity_detector.h"
#include "core/platform/clock.h"

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace quillory::test {

class ScriptedDetector final : public VoiceActivityDetector {
public:
    bool is_speech(std::span<const float> frame) override {
        ++evaluations;
        frame_sizes.push_back(frame.size());
        return speech(frame);
    }
    double get_speech_prob(std::span<const float> frame) override { return is_speech(frame) ? 1.0 : 0.0; }
    void reset() override { ++resets; }

    std::function<bool(std::span<const float>)> speech = [](std::span<const float>) { return false; };
    int evaluations = 0;
    int resets = 0;
    std::vector<std::size_t> frame_sizes;
};

class ScriptedStream;

class ScriptedBackend final : public AudioBackend {
public:
    std::optional<AudioDeviceInfo> default_input_device() override {
        if (default_query_error) default_query_error();
        return default_device;
    }
    std::vector<AudioDeviceInfo> devices() override { return device_list; }
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                        AudioBlockHandler handler) override;

    // Delivers one block to the stream that is open and started, if any.
    void deliver(std::span<const float> block);
    bool has_running_stream() const;
    // Whether the open stream was last asked to deliver every block at once (nullopt: none open).
    std::optional<bool> live_stream_capturing() const;

    std::optional<AudioDeviceInfo> default_device = AudioDeviceInfo{0, "default", 1};
    std::vector<AudioDeviceInfo> device_list;
    std::function<void()> default_query_error;  // throws to make the default-device query fail
    int failing_opens = 0;                      // how many of the next opens fail
    int failing_stops = 0;                      // how many of the next stream stops fail
    std::vector<InputStreamRequest> requests;
    int opens = 0;
    int closes = 0;

private:
    friend class ScriptedStream;
    ScriptedStream* _live = nullptr;
};

class ScriptedStream final : public AudioInputStream {
public:
    ScriptedStream(ScriptedBackend& backend, AudioBlockHandler handler) : _backend(backend), _handler(std::move(handler)) {
        _backend._live = this;
    }
    ~ScriptedStream() override {
        if (!_closed) ++_backend.closes;
        _backend._live = nullptr;
    }
    void start() override { _running = true; }
    void stop() override {
        if (_backend.failing_stops > 0) {
            --_backend.failing_stops;
            throw AudioError("scripted: the server refused to cork the stream");
        }
        _running = false;
    }
    void set_capturing(bool capturing) override { _capturing = capturing; }
    void close() override {
        _closed = true;
        ++_backend.closes;
    }

    void deliver(std::span<const float> block) {
        if (_running && !_closed) _handler(block.data(), block.size());
    }
    bool running() const { return _running && !_closed; }
    bool capturing() const { return _capturing; }

private:
    ScriptedBackend& _backend;
    AudioBlockHandler _handler;
    bool _running = false;
    bool _closed = false;
    bool _capturing = false;
};

inline std::unique_ptr<AudioInputStream> ScriptedBackend::open_input_stream(const InputStreamRequest& request,
                                                                            AudioBlockHandler handler) {
    requests.push_back(request);
    if (failing_opens > 0) {
        --failing_opens;
        throw AudioError("scripted: the device went away");
    }
    ++opens;
    return std::make_unique<ScriptedStream>(*this, std::move(handler));
}

inline void ScriptedBackend::deliver(std::span<const float> block) {
    if (_live != nullptr) _live->deliver(block);
}

inline bool ScriptedBackend::has_running_stream() const { return _live != nullptr && _live->running(); }

inline std::optional<bool> ScriptedBackend::live_stream_capturing() const {
    if (_live == nullptr) return std::nullopt;
    return _live->capturing();
}

// Virtual time. Every `period` of passing time (also inside the recorder's own waits) calls
// `on_tick`, which the tests use to deliver the next block.
class TickingClock final : public Clock {
public:
    explicit TickingClock(duration period) : _period(period), _next_tick(_now + period) {}

    time_point now() const override { return _now; }
    void sleep_for(duration d) override {
        slept += d;
        advance(d);
    }

    void advance(duration d) {
        const auto target = _now + d;
        while (_next_tick <= target) {
            _now = _next_tick;
            _next_tick += _period;
            if (on_tick) on_tick();
        }
        _now = target;
    }

    std::function<void()> on_tick;
    duration slept{};

private:
    duration _period;
    time_point _now = time_point{} + std::chrono::hours(1);
    time_point _next_tick;
};

}  // namespace quillory::test
