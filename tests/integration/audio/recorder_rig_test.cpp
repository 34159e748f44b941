// The app's recorder on the real audio path: PortAudio records the rig's null-sink monitor
// while espeak-ng speech plays into the sink, and the real Silero model judges the frames.
#include "core/audio/portaudio_backend.h"
#include "core/audio/silero_vad.h"
#include "core/audio/vad_recorder.h"
#include "support/audio_samples.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillory {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t PRE_ROLL_SAMPLES = 31 * FRAME_SIZE;

// The real detector, counting its speech answers.
class CountingDetector final : public VoiceActivityDetector {
public:
    explicit CountingDetector(std::unique_ptr<VoiceActivityDetector> inner) : _inner(std::move(inner)) {}
    bool is_speech(std::span<const float> frame) override {
        const bool speech = _inner->is_speech(frame);
        if (speech) ++speech_frames;
        return speech;
    }
    double get_speech_prob(std::span<const float> frame) override { return _inner->get_speech_prob(frame); }
    void reset() override { _inner->reset(); }

    std::atomic<int> speech_frames{0};

private:
    std::unique_ptr<VoiceActivityDetector> _inner;
};

// Level reports from the audio thread, with a way to wait for them.
class LevelWatch {
public:
    void report(float level) {
        {
            std::lock_guard lock(_mutex);
            ++_blocks;
            if (level > 0.1f) ++_loud_blocks;
        }
        _changed.notify_all();
    }
    bool wait_for_loud_blocks(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 20s, [&] { return _loud_blocks >= count; });
    }
    bool wait_for_blocks(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 20s, [&] { return _blocks >= count; });
    }
    int take_blocks() {
        std::lock_guard lock(_mutex);
        const int blocks = _blocks;
        _blocks = 0;
        _loud_blocks = 0;
        return blocks;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _blocks = 0;
    int _loud_blocks = 0;
};

// The real PortAudio backend, counting the buffers its streams deliver.
class CountingBackend final : public AudioBackend {
public:
    std::optional<AudioDeviceInfo> default_input_device() override { return _real.default_input_device(); }
    std::vector<AudioDeviceInfo> devices() override { return _real.devices(); }
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                        AudioBlockHandler handler) override {
        return _real.open_input_stream(request, [this, handler](const float* samples, std::size_t frames) {
            handler(samples, frames);
            {
                std::lock_guard lock(_mutex);
                ++_buffers;
            }
            _delivered.notify_all();
        });
    }
    bool wait_for_buffers(int count) {
        std::unique_lock lock(_mutex);
        return _delivered.wait_for(lock, 20s, [&] { return _buffers >= count; });
    }

private:
    PortAudioBackend _real;
    std::mutex _mutex;
    std::condition_variable _delivered;
    int _buffers = 0;
};

// PortAudio's device enumeration makes ALSA load every PCM plugin it knows; some of those
// libraries allocate once in their static initialisers and are unloaded again before exit,
// so LeakSanitizer could no longer tell whose memory it was. Their set-up runs unwatched.
void initialise_audio_library(AudioBackend& backend) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler third_party_setup;
#endif
    backend.default_input_device();
}

double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(RecorderInRig, RecordsSpeechFromTheMicrophoneWithItsPreRoll) {
    QUILLORY_REQUIRE_RIG("audio");
    test::ScratchDir scratch;
    const auto speech = test::speak_to_wav(
        "Good morning. The recorder keeps the microphone open, so the first word is never lost. "
        "Please send the report before Friday.",
        scratch.path());

    auto detector = std::make_shared<CountingDetector>(std::make_unique<SileroVAD>(QUILLORY_TEST_MODEL_PATH));
    auto backend = std::make_shared<CountingBackend>();
    initialise_audio_library(*backend);
    LevelWatch levels;
    std::vector<AudioClip> delivered;
    VADRecorder recorder(detector, 1500, 16000, [&](AudioClip clip) { delivered.push_back(std::move(clip)); },
                         [&](float level) { levels.report(level); }, false, MAX_RECORDING_SECONDS, backend);

    recorder.start_listening();
    ASSERT_TRUE(backend->wait_for_buffers(40)) << "the input stream delivers nothing";

    recorder.start();
    std::thread player([&] { test::run_command("paplay " + test::shell_quote(speech.string())); });
    const bool heard = levels.wait_for_loud_blocks(5);
    const auto first = recorder.stop();
    const int first_blocks = levels.take_blocks();

    // Speech is still playing: the next recording opens with the last second of it.
    recorder.start();
    const bool captured_more = levels.wait_for_blocks(10);
    const auto second = recorder.stop();
    const int second_blocks = levels.take_blocks();
    player.join();

    ASSERT_TRUE(heard) << "no speech arrived from the null-sink monitor";
    ASSERT_TRUE(captured_more);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], *first);

    // First clip: a full pre-roll ahead of the captured blocks, and speech the detector found.
    EXPECT_EQ(first->size(), PRE_ROLL_SAMPLES + static_cast<std::size_t>(first_blocks) * FRAME_SIZE);
    EXPECT_GT(detector->speech_frames, 0);
    EXPECT_GT(rms(*first), 0.01);

    // Second clip: its pre-roll is audio from before `start`, and it holds speech.
    ASSERT_EQ(second->size(), PRE_ROLL_SAMPLES + static_cast<std::size_t>(second_blocks) * FRAME_SIZE);
    EXPECT_GT(rms(std::span<const float>(*second).first(PRE_ROLL_SAMPLES)), 0.01);
    SileroVAD judge(QUILLORY_TEST_MODEL_PATH);
    int speech_in_pre_roll = 0;
    for (std::size_t offset = 0; offset < PRE_ROLL_SAMPLES; offset += FRAME_SIZE)
        speech_in_pre_roll += judge.is_speech(std::span<const float>(*second).subspan(offset, FRAME_SIZE)) ? 1 : 0;
    EXPECT_GT(speech_in_pre_roll, 5);
}

// Whatever the handler throws, std::exception or not, must not unwind into PortAudio's
// thread (which would end the process): the stream stops after the failing block.
TEST(PortAudioInRig, AHandlerThatThrowsAnythingEndsTheStreamNotTheProcess) {
    QUILLORY_REQUIRE_RIG("audio");
    struct NotAnException {};
    PortAudioBackend backend;
    initialise_audio_library(backend);
    const auto device = backend.default_input_device();
    ASSERT_TRUE(device.has_value());
    std::atomic<int> calls{0};
    auto stream = backend.open_input_stream({device->index, 16000, FRAME_SIZE}, [&](const float*, std::size_t) {
        ++calls;
        throw NotAnException{};
    });
    stream->start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);  // a stream still running would call again meanwhile
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace quillory
