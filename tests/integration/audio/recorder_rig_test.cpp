// The app's recorder on the real audio paths: the sound server's own protocol (the Linux
// app's) and PortAudio (the macOS app's, here through ALSA) record the rig's null-sink
// monitor while espeak-ng speech plays into the sink, and the real Silero model judges the
// frames.
#include "core/audio/portaudio_backend.h"
#include "build_paths.h"
#include "platform_linux/common/pulse_audio_backend.h"
#include "core/audio/silero_vad.h"
#include "core/audio/vad_recorder.h"
#include "support/audio_samples.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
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

// A real backend, counting the buffers its streams deliver.
class CountingBackend final : public AudioBackend {
public:
    explicit CountingBackend(std::shared_ptr<AudioBackend> real) : _real(std::move(real)) {}
    std::optional<AudioDeviceInfo> default_input_device() override { return _real->default_input_device(); }
    std::vector<AudioDeviceInfo> devices() override { return _real->devices(); }
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest& request,
                                                        AudioBlockHandler handler) override {
        return _real->open_input_stream(request, [this, handler](const float* samples, std::size_t frames) {
            handler(samples, frames);
            const bool loud = std::any_of(samples, samples + frames, [](float s) { return std::abs(s) > 0.02f; });
            {
                std::lock_guard lock(_mutex);
                ++_buffers;
                if (loud) ++_loud_buffers;
            }
            _delivered.notify_all();
        });
    }
    bool wait_for_buffers(int count) {
        std::unique_lock lock(_mutex);
        return _delivered.wait_for(lock, 20s, [&] { return _buffers >= count; });
    }
    bool wait_for_loud_buffer() {
        std::unique_lock lock(_mutex);
        return _delivered.wait_for(lock, 20s, [&] { return _loud_buffers > 0; });
    }

private:
    std::shared_ptr<AudioBackend> _real;
    std::mutex _mutex;
    std::condition_variable _delivered;
    int _buffers = 0;
    int _loud_buffers = 0;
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

// From the first to the last sample above a speaking level, in samples; 0 when none is.
std::size_t loud_span(std::span<const float> samples) {
    constexpr float LOUD = 0.02f;
    const auto first = std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > LOUD; });
    if (first == samples.end()) return 0;
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](float s) { return std::abs(s) > LOUD; });
    return static_cast<std::size_t>(std::distance(first, last.base()));
}

double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

struct BackendCase {
    std::string name;
    std::function<std::shared_ptr<AudioBackend>()> make;
};

class RecorderInRig : public ::testing::TestWithParam<BackendCase> {};

TEST_P(RecorderInRig, RecordsSpeechFromTheMicrophoneWithItsPreRoll) {
    QUILLORY_REQUIRE_RIG("audio");
    test::ScratchDir scratch;
    const auto speech = test::speak_to_wav(
        "Good morning. The recorder keeps the microphone open, so the first word is never lost. "
        "Please send the report before Friday.",
        scratch.path());

    auto detector = std::make_shared<CountingDetector>(std::make_unique<SileroVAD>(QUILLORY_TEST_MODEL_PATH));
    auto backend = std::make_shared<CountingBackend>(GetParam().make());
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

// Whatever the handler throws, std::exception or not, must not unwind into the library's
// thread (which would end the process): the stream stops after the failing block.
TEST_P(RecorderInRig, AHandlerThatThrowsAnythingEndsTheStreamNotTheProcess) {
    QUILLORY_REQUIRE_RIG("audio");
    struct NotAnException {};
    const auto backend = GetParam().make();
    initialise_audio_library(*backend);
    const auto device = backend->default_input_device();
    ASSERT_TRUE(device.has_value());
    std::atomic<int> calls{0};
    auto stream = backend->open_input_stream({device->index, 16000, FRAME_SIZE}, [&](const float*, std::size_t) {
        ++calls;
        throw NotAnException{};
    });
    stream->start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);  // a stream still running would call again meanwhile
    EXPECT_EQ(calls.load(), 1);
}

// Listening, the sound server hands audio over in batches (PortAudio does not): at the press, part of a word
// may have arrived (it is in the pre-roll) while the rest is still on its way. The rest must
// join the recording right after the pre-roll: the word is whole, and there once.
TEST_P(RecorderInRig, AWordUnderWayAtThePressIsWholeInTheRecording) {
    QUILLORY_REQUIRE_RIG("audio");
    test::ScratchDir scratch;
    const auto word = test::speak_to_wav("Tomorrow", scratch.path());
    const std::size_t word_span = loud_span(test::load_samples_16k(word, scratch.path()));
    ASSERT_GT(word_span, 16000u / 5);

    auto backend = std::make_shared<CountingBackend>(GetParam().make());
    initialise_audio_library(*backend);
    LevelWatch levels;
    std::vector<AudioClip> delivered;
    VADRecorder recorder(std::make_shared<SileroVAD>(QUILLORY_TEST_MODEL_PATH), 1500, 16000,
                         [&](AudioClip clip) { delivered.push_back(std::move(clip)); },
                         [&](float level) { levels.report(level); }, false, MAX_RECORDING_SECONDS, backend);
    recorder.start_listening();
    ASSERT_TRUE(backend->wait_for_buffers(40)) << "the input stream delivers nothing";

    // The press comes with the first batch that holds some of the word.
    std::thread player([&] { test::run_command("paplay " + test::shell_quote(word.string())); });
    const bool arriving = backend->wait_for_loud_buffer();
    recorder.start();
    player.join();
    std::this_thread::sleep_for(1500ms);
    const auto clip = recorder.stop();
    ASSERT_TRUE(arriving) << "the word never reached the microphone";
    ASSERT_TRUE(clip.has_value());

    // The clip is loud where the word is: all of it, once, however the batches fell.
    const std::size_t clip_span = loud_span(*clip);
    EXPECT_GT(clip_span, word_span * 9 / 10) << "part of the word is missing";
    EXPECT_LT(clip_span, word_span + 16000 / 10) << "part of the word came twice";
}

INSTANTIATE_TEST_SUITE_P(
    Backends, RecorderInRig,
    ::testing::Values(BackendCase{"SoundServer", [] { return std::make_shared<PulseAudioBackend>(); }},
                      BackendCase{"PortAudio", [] { return std::make_shared<PortAudioBackend>(); }}),
    [](const auto& param_info) { return param_info.param.name; });

// A hardware-like input for one test: the server's sine source (not a sink's monitor), loaded
// for as long as this object lives and found among the backend's devices.
class SineSource {
public:
    SineSource() {
        const std::string out = (_scratch.path() / "module").string();
        if (test::run_command("pactl load-module module-sine-source source_name=quillory_test_sine rate=48000 "
                              "frequency=440 > " + test::shell_quote(out)) != 0)
            throw std::runtime_error("pactl could not load the sine source");
        std::ifstream(out) >> _module;
    }
    ~SineSource() { test::run_command("pactl unload-module " + std::to_string(_module)); }
    SineSource(const SineSource&) = delete;
    SineSource& operator=(const SineSource&) = delete;

    static constexpr double FREQUENCY = 440.0;

private:
    test::ScratchDir _scratch;
    int _module = -1;
};

// Batches while listening and prompt blocks while capturing, switched back and forth as
// recordings start and stop: the samples stay one unbroken sine, nothing dropped or repeated
// at any switch (each sample follows from the two before it).
TEST(SoundServerInRig, SwitchingBetweenBatchesAndPromptBlocksKeepsEverySample) {
    QUILLORY_REQUIRE_RIG("audio");
    SineSource sine;
    PulseAudioBackend backend;
    std::optional<AudioDeviceInfo> device;
    for (const auto& candidate : backend.devices())
        if (candidate.name == "Sine source at 440 Hz") device = candidate;
    ASSERT_TRUE(device.has_value()) << "the sine source is not among the devices";

    std::mutex mutex;
    std::vector<float> samples;
    auto stream = backend.open_input_stream({device->index, 16000, FRAME_SIZE}, [&](const float* block, std::size_t frames) {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), block, block + frames);
    });
    stream->start();
    std::this_thread::sleep_for(600ms);
    for (int i = 0; i < 6; ++i) {
        stream->set_capturing(i % 2 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(310 + 70 * i));
    }
    stream->stop();

    std::lock_guard lock(mutex);
    ASSERT_GT(samples.size(), 16000u * 2) << "the stream delivered too little";
    // A dropped or repeated sample misses the prediction by about a sixth of the amplitude.
    const float amplitude = *std::max_element(samples.begin(), samples.end());
    ASSERT_GT(amplitude, 0.001f);
    const double step = 2.0 * std::cos(2.0 * M_PI * SineSource::FREQUENCY / 16000.0);
    std::vector<std::size_t> breaks;
    for (std::size_t i = 1600; i < samples.size(); ++i) {  // from 0.1 s on: the resampler has settled
        const double predicted = step * samples[i - 1] - samples[i - 2];
        if (std::abs(samples[i] - predicted) > 0.03 * amplitude) breaks.push_back(i);
    }
    EXPECT_TRUE(breaks.empty()) << breaks.size() << " breaks, the first at sample " << breaks.front();
}

}  // namespace
}  // namespace quillory
