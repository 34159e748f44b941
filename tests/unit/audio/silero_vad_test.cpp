// The detector on the real Silero model through ONNX Runtime, with real recordings.
#include "core/audio/audio_constants.h"
#include "build_paths.h"
#include "core/audio/silero_vad.h"
#include "support/audio_samples.h"

#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <span>

namespace quillory {
namespace {

const std::filesystem::path MODEL = QUILLORY_TEST_MODEL_PATH;

// The spans view the samples without copying, so the vector must outlive them. The step is
// FRAME_SIZE even for a larger size, so longer windows overlap and begin where the plain frames
// begin; a tail too short for a window is dropped. From 2048 samples, size 512 gives 4 spans and
// size 1024 gives 3, at offsets 0, 512 and 1024.
std::vector<std::span<const float>> frames_of(const std::vector<float>& samples, std::size_t size = FRAME_SIZE) {
    std::vector<std::span<const float>> frames;
    for (std::size_t offset = 0; offset + size <= samples.size(); offset += FRAME_SIZE)
        frames.emplace_back(samples.data() + offset, size);
    return frames;
}

// The detector keeps state between calls, so frames must go in recording order, and the result
// depends on what the same object heard before.
std::vector<double> probabilities(SileroVAD& vad, const std::vector<std::span<const float>>& frames) {
    std::vector<double> result;
    for (const auto frame : frames) result.push_back(vad.get_speech_prob(frame));
    return result;
}

double speech_fraction(SileroVAD& vad, const std::vector<float>& samples) {
    const auto frames = frames_of(samples);
    const auto speech = std::count_if(frames.begin(), frames.end(), [&](auto frame) { return vad.is_speech(frame); });
    // A clip shorter than one frame gives 0 / 0, a NaN that fails the caller's bounds, so an empty
    // recording cannot pass for a silent one.
    return static_cast<double>(speech) / static_cast<double>(frames.size());
}

// Real audio, converted once for the whole suite: a recorded human voice, espeak-ng speech,
// recorded white noise and digital silence, all at 16 kHz.
class SileroVadTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite built on the fixture, SpeechFraction and
    // ExtremeThreshold included, so the clips are made again for each. The scratch folder comes
    // first because the conversions are given its path.
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<test::ScratchDir>();
        clips_["voice"] = test::load_samples_16k(test::ALSA_VOICE, scratch_->path());
        clips_["noise"] = test::load_samples_16k(test::ALSA_NOISE, scratch_->path());
        const auto spoken = test::speak_to_wav(
            "The quick brown fox jumps over the lazy dog. Please send the report before Friday.", scratch_->path());
        clips_["espeak"] = test::load_samples_16k(spoken, scratch_->path());
        clips_["silence"] = std::vector<float>(2 * SAMPLE_RATE, 0.0f);
    }
    static void TearDownTestSuite() {
        clips_.clear();
        scratch_.reset();
    }

    // at() throws for an unknown name, where operator[] would quietly add an empty clip.
    static const std::vector<float>& clip(const std::string& name) { return clips_.at(name); }

    static inline std::unique_ptr<test::ScratchDir> scratch_;
    static inline std::map<std::string, std::vector<float>> clips_;
};

// Both bounds are inclusive, so 0.0 and 0.0 demand that not one frame is judged speech.
struct Material {
    const char* clip;
    double min_speech_fraction;
    double max_speech_fraction;
};

class SpeechFraction : public SileroVadTest, public ::testing::WithParamInterface<Material> {};

TEST_P(SpeechFraction, MatchesWhatTheRecordingHolds) {
    SileroVAD vad(MODEL);
    const double fraction = speech_fraction(vad, clip(GetParam().clip));
    EXPECT_GE(fraction, GetParam().min_speech_fraction);
    EXPECT_LE(fraction, GetParam().max_speech_fraction);
}

INSTANTIATE_TEST_SUITE_P(RealAudio, SpeechFraction,
                         ::testing::Values(Material{"voice", 0.5, 1.0}, Material{"espeak", 0.5, 1.0},
                                           Material{"noise", 0.0, 0.0}, Material{"silence", 0.0, 0.0}),
                         [](const auto& param_info) { return std::string(param_info.param.clip); });

TEST_F(SileroVadTest, ResetGivesTheSameProbabilitiesAsAFreshDetector) {
    SileroVAD vad(MODEL);
    const auto frames = frames_of(clip("espeak"));
    const auto fresh = probabilities(vad, frames);
    probabilities(vad, frames_of(clip("voice")));  // leave state and context far from zero
    vad.reset();
    // The doubles are compared exactly, so any trace of the voice clip that survived the reset and
    // moved a single probability fails here.
    EXPECT_EQ(probabilities(vad, frames), fresh);
}

TEST_F(SileroVadTest, StateCarriesFromFrameToFrame) {
    // The same frame judged after different histories gives different answers.
    SileroVAD a(MODEL);
    SileroVAD b(MODEL);
    const auto speech = frames_of(clip("espeak"));
    // Only b hears the voice clip; both then judge the same single frame, so a difference can come
    // only from what b remembers.
    probabilities(b, frames_of(clip("voice")));
    EXPECT_NE(a.get_speech_prob(speech[10]), b.get_speech_prob(speech[10]));
}

TEST_F(SileroVadTest, ShortFrameIsPaddedWithZerosAtItsEnd) {
    SileroVAD cut(MODEL);
    SileroVAD padded(MODEL);
    const auto& samples = clip("espeak");
    for (const auto frame : frames_of(samples)) {
        // The frame's real last sample is left out on both sides. The two detectors walk the clip
        // in step, so each pair of calls also starts from the same state.
        std::vector<float> explicit_pad(frame.begin(), frame.begin() + 511);
        explicit_pad.push_back(0.0f);
        ASSERT_EQ(cut.get_speech_prob(frame.first(511)), padded.get_speech_prob(explicit_pad));
    }
}

TEST_F(SileroVadTest, LongFrameIsCutToItsFirst512SamplesAndAdvancesOnce) {
    SileroVAD long_frames(MODEL);
    SileroVAD exact_frames(MODEL);
    const auto& samples = clip("espeak");
    // Windows of 1024 still start every 512 samples, so longs[i] and exacts[i] begin at the same
    // sample. There is one long window fewer, which is why the loop runs to longs.size(). A long
    // frame that advanced the state twice would make the two detectors part at the next frame.
    const auto longs = frames_of(samples, 2 * FRAME_SIZE);
    const auto exacts = frames_of(samples);
    for (std::size_t i = 0; i < longs.size(); ++i)
        ASSERT_EQ(long_frames.get_speech_prob(longs[i]), exact_frames.get_speech_prob(exacts[i])) << "frame " << i;
}

TEST_F(SileroVadTest, EmptyFrameIsJudgedAsSilence) {
    SileroVAD empty(MODEL);
    SileroVAD zeros(MODEL);
    const std::vector<float> silence(FRAME_SIZE, 0.0f);
    EXPECT_EQ(empty.get_speech_prob({}), zeros.get_speech_prob(silence));
}

TEST_F(SileroVadTest, SpeechMeansStrictlyAboveTheThreshold) {
    SileroVAD reference(MODEL);
    SileroVAD at_threshold(MODEL);
    SileroVAD just_below(MODEL);
    for (const auto frame : frames_of(clip("voice"))) {
        // Three detectors hear the clip in step, so p is also the probability the other two work
        // out for this frame. As a threshold, p itself is not exceeded, while the next double
        // below it is.
        const double p = reference.get_speech_prob(frame);
        at_threshold.threshold = p;
        // Stepping towards -1.0 also works for p = 0, where stepping towards 0.0 would return 0
        // and leave nothing to exceed.
        just_below.threshold = std::nextafter(p, -1.0);
        EXPECT_FALSE(at_threshold.is_speech(frame));
        EXPECT_TRUE(just_below.is_speech(frame));
    }
}

struct ThresholdCase {
    double threshold;
    bool expect_all_speech;  // otherwise: no speech at all
};

class ExtremeThreshold : public SileroVadTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ExtremeThreshold, DecidesEveryFrameTheSameWay) {
    SileroVAD vad(MODEL, GetParam().threshold);
    SileroVAD reference(MODEL);
    for (const char* name : {"voice", "noise"}) {
        for (const auto frame : frames_of(clip(name))) {
            // A threshold of 0.0 still needs a probability above it: 0.03 counts as speech,
            // exactly 0.0 does not. The reference settles which it is, and stays in step with vad
            // because neither is reset between the clips.
            const bool positive = reference.get_speech_prob(frame) > 0.0;
            ASSERT_EQ(vad.is_speech(frame), GetParam().expect_all_speech && positive);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ExtremeThreshold,
                         ::testing::Values(ThresholdCase{0.0, true}, ThresholdCase{1.0, false},
                                           ThresholdCase{1.5, false}));

// The published model run as it is, with its sample-rate input and its choice of network,
// frame by frame as the detector feeds it: the reference for the reduced model's results.
class FullModel {
public:
    FullModel() : _env(ORT_LOGGING_LEVEL_WARNING, "full-model"), _session(_env, MODEL.c_str(), Ort::SessionOptions{}) {}

    // Expects exactly FRAME_SIZE samples, as the copy has no bound of its own. The front of _input
    // already holds the last CONTEXT_SIZE samples of the previous call.
    double probability(std::span<const float> frame) {
        std::copy(frame.begin(), frame.end(), _input.begin() + SileroVAD::CONTEXT_SIZE);
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<std::int64_t, 2> input_shape{1, static_cast<std::int64_t>(_input.size())};
        const std::array<std::int64_t, 3> state_shape{2, 1, 128};
        // The tensors wrap these buffers without copying them, so the buffers must stay in place
        // and unchanged until Run returns. The sample rate is a scalar: no shape and zero
        // dimensions.
        std::array<Ort::Value, 3> inputs{
            Ort::Value::CreateTensor<float>(memory, _input.data(), _input.size(), input_shape.data(), 2),
            Ort::Value::CreateTensor<std::int64_t>(memory, &_sample_rate, 1, nullptr, 0),
            Ort::Value::CreateTensor<float>(memory, _state.data(), _state.size(), state_shape.data(), 3)};
        // Names are matched to values by position, so this order must follow the inputs array; the
        // results come back in the order of the output names.
        const std::array<const char*, 3> input_names{"input", "sr", "state"};
        const std::array<const char*, 2> output_names{"output", "stateN"};
        auto outputs = _session.Run(Ort::RunOptions{}, input_names.data(), inputs.data(), inputs.size(),
                                    output_names.data(), output_names.size());
        const float* next_state = outputs[1].GetTensorData<float>();
        // The 2 x 1 x 128 state, 256 floats, is fed back on the next call; without it each frame
        // would be judged as if it were the first.
        std::copy(next_state, next_state + _state.size(), _state.begin());
        // Only after Run may the end of this input become the next call's context, since the input
        // tensor reads this same buffer.
        std::copy(_input.end() - SileroVAD::CONTEXT_SIZE, _input.end(), _input.begin());
        return outputs[0].GetTensorData<float>()[0];
    }

private:
    // Declared before the session, which is built from it and must be destroyed first.
    Ort::Env _env;
    Ort::Session _session;
    std::int64_t _sample_rate = SAMPLE_RATE;
    std::array<float, SileroVAD::CONTEXT_SIZE + FRAME_SIZE> _input{};
    std::array<float, 2 * 128> _state{};
};

// The detector loads the model reduced to its 16 kHz network; every probability must be the
// one the published model gives, to the last bit, over speech, noise and silence in a row.
TEST_F(SileroVadTest, GivesExactlyThePublishedModelsProbabilities) {
    SileroVAD vad(MODEL);
    FullModel reference;
    std::size_t speech_frames = 0;
    // One pair of models runs through without a reset, so state carried across clip boundaries is
    // compared too; the second voice clip follows silence rather than a fresh start.
    for (const char* name : {"voice", "espeak", "noise", "silence", "voice"}) {
        const auto frames = frames_of(clip(name));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double expected = reference.probability(frames[i]);
            ASSERT_EQ(vad.get_speech_prob(frames[i]), expected) << name << " frame " << i;
            if (expected > 0.5) ++speech_frames;
        }
    }
    EXPECT_GT(speech_frames, 50u);  // the comparison covered frames judged speech, not only quiet ones
}

class BrokenModel : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenModel, FailsToLoadWithTheFileNamed) {
    test::ScratchDir dir;
    const auto path = dir.path() / "silero_vad.onnx";
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before the load begins.
    if (GetParam() != "missing") std::ofstream(path, std::ios::binary) << GetParam();
    try {
        SileroVAD vad(path);
        FAIL() << "loaded a broken model";
    } catch (const VadError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenModel, ::testing::Values("missing", "", "not an onnx model at all"),
                         [](const auto& param_info) {
                             return param_info.param == "missing" ? std::string("Missing")
                                    : param_info.param.empty()    ? std::string("Empty")
                                                            : std::string("Garbage");
                         });

// A damaged copy of the real model (cut short anywhere) is refused with the file named.
class TruncatedModel : public ::testing::TestWithParam<double> {};

TEST_P(TruncatedModel, FailsToLoadWithTheFileNamed) {
    const std::string bytes = test::read_file(MODEL);
    // An unreadable or tiny model would make the cuts meaningless. The kept length is rounded
    // down: half of 2000001 bytes keeps 1000000.
    ASSERT_GT(bytes.size(), 1000u);
    test::ScratchDir dir;
    const auto path = dir.path() / "silero_vad.onnx";
    std::ofstream(path, std::ios::binary) << bytes.substr(0, static_cast<std::size_t>(GetParam() * bytes.size()));
    try {
        SileroVAD vad(path);
        FAIL() << "loaded a truncated model";
    } catch (const VadError& e) {
        // rfind from position 0 can match only at the very start, so this checks the message's
        // prefix, up to the colon before the reason.
        EXPECT_EQ(std::string(e.what()).rfind("Could not load the voice-activity model " + path.string() + ": ", 0), 0u)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedModel, ::testing::Values(0.0001, 0.1, 0.5, 0.9, 0.9999));

TEST(SileroVadLoad, RejectsAFolder) {
    test::ScratchDir dir;
    EXPECT_THROW(SileroVAD{dir.path()}, VadError);
}

}  // namespace
}  // namespace quillory
