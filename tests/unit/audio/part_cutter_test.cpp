// Where a long dictation is cut: a table of speech and silence, frame by frame.
#include "core/audio/part_cutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {
namespace {

constexpr std::int64_t RATE = 16000;
constexpr std::int64_t FRAME = 512;

// A stretch of the recording: speech or silence for so many milliseconds (whole frames).
struct Stretch {
    bool speech;
    int ms;
};

struct CutCase {
    std::string name;
    std::vector<Stretch> recording;
    std::vector<double> cuts_seconds;  // where the cuts fall, to the frame
};

// Feeds the stretches frame by frame from clip position `start` (the pre-roll, never judged).
std::vector<std::int64_t> cuts_of(const std::vector<Stretch>& recording, std::int64_t start = 0) {
    PartCutter cutter = PartCutter::at_rate(static_cast<int>(RATE));
    std::vector<std::int64_t> cuts;
    std::int64_t position = start;
    for (const auto& stretch : recording) {
        const std::int64_t frames = (stretch.ms * RATE / 1000 + FRAME - 1) / FRAME;
        for (std::int64_t i = 0; i < frames; ++i) {
            position += FRAME;
            if (const auto cut = cutter.observe(stretch.speech, FRAME, position)) cuts.push_back(*cut);
        }
    }
    return cuts;
}

Stretch speech(int ms) { return {true, ms}; }
Stretch silence(int ms) { return {false, ms}; }

class PartCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(PartCuts, FallInEveryLongPauseOnceTheRecordingHasPassed20Seconds) {
    const auto cuts = cuts_of(GetParam().recording);
    ASSERT_EQ(cuts.size(), GetParam().cuts_seconds.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // Within a frame of the expected place.
        EXPECT_NEAR(static_cast<double>(cuts[i]) / RATE, GetParam().cuts_seconds[i], 0.0005) << "cut " << i;
    }
}

// Speech stretches end on whole frames; a pause is heard 608 ms in (19 frames of 512
// samples) and the cut falls 300 ms before that point.
INSTANTIATE_TEST_SUITE_P(
    Table, PartCuts,
    ::testing::Values(
        CutCase{"long_pauses_before_20_s_never_cut",
                {speech(5000), silence(2000), speech(5000), silence(3000), speech(4900)}, {}},
        CutCase{"the_first_long_pause_after_20_s_cuts_in_its_middle",
                {speech(21000), silence(1000), speech(3000)}, {21.332}},
        CutCase{"shorter_pauses_after_20_s_are_ignored",
                {speech(20500), silence(500), speech(2000), silence(576), speech(2000), silence(700), speech(1000)},
                {25.94}},
        CutCase{"a_pause_under_way_at_20_s_cuts_once_the_recording_is_long_enough",
                {speech(19000), silence(3000), speech(1000)}, {20.02}},
        CutCase{"silence_before_any_speech_is_no_pause", {silence(30000)}, {}},
        CutCase{"a_long_silence_after_speech_is_cut_in_once_speech_resumes",
                {speech(21000), silence(25000), speech(1000), silence(1000), speech(500)}, {21.332, 47.38}},
        CutCase{"a_pause_before_the_release_is_no_cut", {speech(21000), silence(1500)}, {}},
        CutCase{"the_pause_after_the_last_words_is_no_cut",
                {speech(21000), silence(800), speech(3000), silence(1000)}, {21.332}},
        CutCase{"after_20_s_each_long_pause_cuts",
                {speech(21000), silence(800), speech(10000), silence(800), speech(11000), silence(800),
                 speech(9000), silence(800), speech(2000)},
                {21.332, 32.148, 43.956, 53.78}},
        CutCase{"a_two_minute_dictation_with_a_pause_every_10_s_has_eleven_parts",
                {speech(10000), silence(700), speech(10000), silence(700), speech(10000), silence(700),
                 speech(10000), silence(700), speech(10000), silence(700), speech(10000), silence(700),
                 speech(10000), silence(700), speech(10000), silence(700), speech(10000), silence(700),
                 speech(10000), silence(700), speech(10000), silence(700), speech(5000)},
                {21.044, 31.764, 42.484, 53.204, 63.924, 74.644, 85.364, 96.084, 106.804, 117.524}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(PartCutter, CountsThePartFromTheClipStartPreRollIncludedAndBeginsAfreshAtReset) {
    // Half a second of pre-roll: the first part reaches 20 s half a second sooner.
    const auto cuts = cuts_of({speech(19700), silence(1000), speech(100)}, RATE / 2);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_NEAR(static_cast<double>(cuts[0]) / RATE, 20.52, 0.0005);

    PartCutter cutter = PartCutter::at_rate(16000);
    std::int64_t position = 0;
    for (int i = 0; i < 700; ++i) cutter.observe(true, FRAME, position += FRAME);
    for (int i = 0; i < 30; ++i) cutter.observe(false, FRAME, position += FRAME);
    cutter.observe(true, FRAME, position += FRAME);
    EXPECT_GT(cutter.part_start(), 0);
    cutter.reset();
    EXPECT_EQ(cutter.part_start(), 0);
    // A new recording: its own 20 s before the first cut.
    position = 0;
    std::vector<std::int64_t> cuts_after_reset;
    for (int i = 0; i < 400; ++i) cutter.observe(true, FRAME, position += FRAME);
    for (int i = 0; i < 30; ++i) {
        if (auto cut = cutter.observe(false, FRAME, position += FRAME)) cuts_after_reset.push_back(*cut);
    }
    if (auto cut = cutter.observe(true, FRAME, position += FRAME)) cuts_after_reset.push_back(*cut);
    EXPECT_TRUE(cuts_after_reset.empty());  // 12.8 s of speech: too short
}

}  // namespace
}  // namespace quillory
