// Telling a dead input from a quiet room.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/recovery/silent_microphone.h"

namespace quillory::test {
namespace {

// One second at 16 kHz of uniform noise of the given peak.
std::vector<float> noise(float peak, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-peak, peak);
    std::vector<float> clip(16000);
    for (auto& s : clip) s = sample(random);
    return clip;
}

std::vector<float> with_sample(std::vector<float> clip, std::size_t at, float value) {
    clip[at] = value;
    return clip;
}

struct SilenceCase {
    const char* name;
    std::vector<float> clip;
    bool silent;
};

class DigitalSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(DigitalSilence, JudgesTheWholeClip) { EXPECT_EQ(is_digital_silence(GetParam().clip), GetParam().silent); }

constexpr float ONE_STEP = 1.0F / 32768.0F;  // one step of 16-bit audio

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitalSilence,
    ::testing::Values(
        SilenceCase{"ExactZerosOfAMutedInput", std::vector<float>(16000, 0.0F), true},
        SilenceCase{"DitherOfTwoSteps", noise(2 * ONE_STEP), true},
        SilenceCase{"NothingAtAll", {}, true},
        SilenceCase{"NotANumberIsSilenceAsTheEncoderWritesIt",
                    with_sample(std::vector<float>(16000, 0.0F), 100, std::numeric_limits<float>::quiet_NaN()), true},
        SilenceCase{"QuietRoomAt60DecibelsBelowFullScale", noise(0.001F), false},
        SilenceCase{"FaintestRoomNoiseJustAboveTheLine", noise(SILENT_MICROPHONE_PEAK * 1.5F), false},
        SilenceCase{"OneClickInTheLastSample", with_sample(std::vector<float>(16000, 0.0F), 15999, 0.02F), false},
        SilenceCase{"NegativeSamplesCountByMagnitude", with_sample(std::vector<float>(16000, 0.0F), 0, -0.0002F), false},
        SilenceCase{"InfinityIsNoSilence",
                    with_sample(std::vector<float>(16000, 0.0F), 5, -std::numeric_limits<float>::infinity()), false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SilentMicrophoneNotification, NamesTheDeviceOrSaysItCannot) {
    const Notification named = silent_microphone_notification("USB Audio Device");
    EXPECT_EQ(named.title, "Quillory");
    EXPECT_EQ(named.subtitle, "Microphone is silent");
    EXPECT_EQ(named.message,
              "No sound came from \u201CUSB Audio Device\u201D. Check that the microphone is connected and not muted.");
    EXPECT_EQ(silent_microphone_notification("").message,
              "No sound came from the input device. Check that the microphone is connected and not muted.");
}

}  // namespace
}  // namespace quillory::test
