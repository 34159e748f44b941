// The recorder driven block by block: a scripted stream, a scripted detector and virtual time.
#include "core/audio/vad_recorder.h"
#include "fakes/scripted_audio.h"
#include "support/capture_stdout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackend;
using test::ScriptedDetector;
using test::TickingClock;

// One 512-sample block at 16 kHz lasts 512 / 16000 s = 32 ms. The clock ticks at this pace even in
// tests that use another block size.
constexpr auto BLOCK_PERIOD = 32ms;

struct Options {
    int silence_threshold_ms = 1500;
    bool auto_stop = false;
    int max_duration_seconds = MAX_RECORDING_SECONDS;
    bool report_levels = true;
};

// The recorder runs on virtual time. Moving the clock, by a test or by the recorder's own waits,
// ticks once per BLOCK_PERIOD, and each tick hands one numbered block to the running stream. A
// test sets its block size and scripts, calls build, then moves the clock and looks at the clips
// and levels collected.
class RecorderTest : public ::testing::Test {
protected:
    RecorderTest() {
        clock->on_tick = [this] {
            // With no running stream no id is used up, so ids stay consecutive across the time a
            // microphone is closed.
            if (!backend->has_running_stream()) return;
            const auto block = make_block(next_block_id);
            // The id moves on before delivery, so code called from the callback already sees the
            // number of the next block.
            ++next_block_id;
            backend->deliver(block);
        };
    }

    void build(Options options = {}) {
        AudioLevelCallback on_level;
        if (options.report_levels) on_level = [this](float level) { levels.push_back(level); };
        // Detector, backend and clock are shared with the recorder, so a test can still change
        // their scripts after build.
        recorder = std::make_unique<VADRecorder>(
            detector, options.silence_threshold_ms, 16000, [this](AudioClip clip) { delivered.push_back(std::move(clip)); },
            on_level, options.auto_stop, options.max_duration_seconds, backend, clock);
    }

    // Block n holds block_size copies of n + 1, so a clip tells which blocks it holds.
    std::vector<std::int64_t> block_ids(const AudioClip& clip) const {
        std::vector<std::int64_t> ids;
        // Reading the first sample of each block is enough because a block holds a single value.
        // With 512-sample blocks, clip[0] = 1 and clip[512] = 2 give ids 0 and 1. This holds only
        // while block_size is the one the clip was recorded with and make_block is the default.
        for (std::size_t offset = 0; offset < clip.size(); offset += block_size)
            ids.push_back(static_cast<std::int64_t>(clip[offset]) - 1);
        return ids;
    }

    static std::vector<std::int64_t> id_range(std::int64_t first, std::int64_t count) {
        std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = first + i;
        return ids;
    }

    std::size_t block_size = FRAME_SIZE;
    // Reads block_size at each call, so a test may change it after construction. The + 1 keeps
    // block 0 from being all zeros.
    std::function<std::vector<float>(std::int64_t)> make_block = [this](std::int64_t id) {
        return std::vector<float>(block_size, static_cast<float>(id + 1));
    };
    std::int64_t next_block_id = 0;

    std::shared_ptr<TickingClock> clock = std::make_shared<TickingClock>(BLOCK_PERIOD);
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::unique_ptr<VADRecorder> recorder;
    std::vector<AudioClip> delivered;
    std::vector<float> levels;
};

TEST_F(RecorderTest, ConstructionOpensNothingAndDerivesItsLimits) {
    build();
    EXPECT_EQ(backend->opens, 0);
    EXPECT_FALSE(recorder->is_listening());
    // 1500 ms x 16000 / 1000 = 24000 samples, and the default cap of 120 s x 16000 = 1920000.
    EXPECT_EQ(recorder->silence_threshold_samples, 24000);
    EXPECT_EQ(recorder->max_samples, 1920000);
    EXPECT_FALSE(recorder->is_recording);
}

// There is no built-in audio library to fall back on: a recorder without its detector or
// its backend is refused when made, not when the first block arrives.
TEST_F(RecorderTest, ARecorderWithoutItsDetectorOrItsBackendIsRefused) {
    EXPECT_THROW(VADRecorder(nullptr, 1500, 16000, {}, {}, false, MAX_RECORDING_SECONDS, backend, clock),
                 std::invalid_argument);
    EXPECT_THROW(VADRecorder(detector, 1500, 16000, {}, {}, false, MAX_RECORDING_SECONDS, nullptr, clock),
                 std::invalid_argument);
    // The same arguments with both present: the refusals above come from the null alone, and empty
    // callbacks are accepted.
    EXPECT_NO_THROW(VADRecorder(detector, 1500, 16000, {}, {}, false, MAX_RECORDING_SECONDS, backend, clock));
}

TEST_F(RecorderTest, OpensOneMonoStreamOf512FramesAtTheRecorderRate) {
    backend->default_device = AudioDeviceInfo{4, "Built-in Microphone", 2};
    build();
    recorder->start_listening();
    recorder->start_listening();  // already open: nothing more
    ASSERT_EQ(backend->requests.size(), 1u);
    EXPECT_EQ(backend->requests[0].device, 4);
    EXPECT_EQ(backend->requests[0].sample_rate, 16000);
    EXPECT_EQ(backend->requests[0].frames_per_buffer, 512u);
    EXPECT_TRUE(backend->has_running_stream());
}

// settled_blocks is how many whole blocks fit in one second, 16000 samples: 31 of 512 make 15872,
// and a 32nd would make 16384. A block of 16000 just fits, and one of 16001 does not fit at all.
struct PreRollCase {
    std::size_t block_size;
    std::int64_t settled_blocks;
};

class PreRoll : public RecorderTest, public ::testing::WithParamInterface<PreRollCase> {};

TEST_P(PreRoll, KeepsWholeBlocksUpToOneSecond) {
    block_size = GetParam().block_size;
    build();
    recorder->start_listening();
    // Three seconds bring over 90 blocks, more than the pre-roll keeps at any of these sizes, so
    // old blocks have already been dropped.
    clock->advance(3s);
    const std::int64_t sent_before_start = next_block_id;
    recorder->start();
    // stop waits out the minimum recording length on the same clock, so blocks captured after
    // start follow the pre-roll.
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    const std::int64_t settled = GetParam().settled_blocks;
    ASSERT_GE(ids.size(), static_cast<std::size_t>(settled));
    const std::vector<std::int64_t> pre_roll(ids.begin(), ids.begin() + settled);
    EXPECT_EQ(pre_roll, id_range(sent_before_start - settled, settled));
    // Right after the pre-roll comes the first block captured after `start`.
    if (ids.size() > static_cast<std::size_t>(settled)) {
        EXPECT_EQ(ids[static_cast<std::size_t>(settled)], sent_before_start);
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, PreRoll,
                         ::testing::Values(PreRollCase{512, 31}, PreRollCase{1000, 16}, PreRollCase{16000, 1},
                                           PreRollCase{16001, 0}),
                         [](const auto& param_info) { return std::to_string(param_info.param.block_size); });

// A start that lands while the callback is still busy with a block (here from the level
// report, which comes once the block has been taken) sees that block in the pre-roll it
// copies; the recording must not then take the same block a second time.
TEST_F(RecorderTest, AStartWhileABlockIsInFlightNeverRecordsItTwice) {
    int levels_seen = 0;
    recorder = std::make_unique<VADRecorder>(
        detector, 1500, 16000, [this](AudioClip clip) { delivered.push_back(std::move(clip)); },
        [&](float) {
            // Listening alone reports no level, so the fifth one falls inside the recording begun
            // further down; this start then runs within the callback, while its block is still
            // being handled.
            if (++levels_seen == 5) recorder->start();
        },
        false, MAX_RECORDING_SECONDS, backend, clock);
    recorder->start_listening();
    clock->advance(500ms);
    recorder->start();
    clock->advance(300ms);
    ASSERT_GE(levels_seen, 5);
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    // A block taken twice would show as a repeated id and a lost one as a gap; either breaks the
    // unbroken run.
    EXPECT_EQ(ids, id_range(ids.front(), static_cast<std::int64_t>(ids.size())));
}

TEST_F(RecorderTest, FirstRecordingHoldsOnlyWhatArrivedSinceTheStreamOpened) {
    build();
    recorder->start_listening();
    // 500 ms bring 15 blocks, under the 31 the pre-roll can hold, so nothing has been dropped yet
    // and block 0 must still be there.
    clock->advance(500ms);
    const std::int64_t sent_before_start = next_block_id;
    recorder->start();
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + sent_before_start), id_range(0, sent_before_start));
}

TEST_F(RecorderTest, ShortTapStillRecordsOneSecondAfterStart) {
    build();
    recorder->start_listening();
    clock->advance(2s);
    const auto started_at = clock->now();
    const std::int64_t first_captured = next_block_id;
    recorder->start();
    clock->advance(200ms);
    const auto clip = recorder->stop();

    EXPECT_EQ(clock->now() - started_at, 1020ms);  // the minimum length, then 20 ms
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    // 31 blocks are pre-roll, the rest were captured after start. The 1020 ms span 1020 / 32 =
    // 31.9 block periods, so 31 or 32 ticks can fall in them, and both counts are accepted.
    const auto captured = static_cast<std::int64_t>(ids.size()) - 31;
    EXPECT_TRUE(captured == 31 || captured == 32) << captured;
    EXPECT_EQ(ids, id_range(first_captured - 31, 31 + captured));
    EXPECT_EQ(static_cast<std::int64_t>(levels.size()), captured);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], *clip);
    // One start, one reset: neither listening nor stopping adds another.
    EXPECT_EQ(detector->resets, 1);
}

TEST_F(RecorderTest, EveryStopClosesTheStreamAndOpensANewOne) {
    build();
    recorder->start_listening();
    clock->advance(1500ms);
    recorder->start();
    clock->advance(1500ms);
    recorder->stop();
    // One open for start_listening and one for the reopen inside stop; start used the stream that
    // was already there.
    EXPECT_EQ(backend->opens, 2);
    EXPECT_EQ(backend->closes, 1);
    EXPECT_TRUE(backend->has_running_stream());
    EXPECT_FALSE(recorder->is_recording);
}

// Listening may let the library batch blocks; a recording needs each block at once (levels,
// auto-stop), and the stream opened after a stop goes back to batching.
TEST_F(RecorderTest, OnlyARecordingAsksTheStreamForEveryBlockAtOnce) {
    build();
    recorder->start_listening();
    EXPECT_EQ(backend->live_stream_capturing(), false);
    clock->advance(1500ms);
    recorder->start();
    // start switches the stream that is already open; it does not open another.
    EXPECT_EQ(backend->live_stream_capturing(), true);
    clock->advance(1500ms);
    recorder->stop();
    EXPECT_EQ(backend->live_stream_capturing(), false);
}

TEST_F(RecorderTest, StartFromClosedAsksTheNewStreamForEveryBlockAtOnce) {
    build();
    // Nobody listened first, so start must open the stream itself and ask for this mode at the
    // opening.
    recorder->start();
    EXPECT_EQ(backend->live_stream_capturing(), true);
}

TEST_F(RecorderTest, RecordingRightAfterAStopBeginsWithTheEndOfThePreviousOne) {
    build();
    recorder->start_listening();
    clock->advance(2s);
    recorder->start();
    clock->advance(2s);
    const auto first = recorder->stop();
    ASSERT_TRUE(first.has_value());
    const std::int64_t last_of_first = block_ids(*first).back();

    const std::int64_t sent_before_second = next_block_id;
    recorder->start();
    clock->advance(300ms);
    const auto second = recorder->stop();
    ASSERT_TRUE(second.has_value());
    const auto ids = block_ids(*second);
    // The pre-roll survived the reopen: it still holds the last blocks of the first recording.
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 31), id_range(sent_before_second - 31, 31));
    // The start of the second clip lies inside the first, so the two clips share audio.
    EXPECT_LE(ids.front(), last_of_first);
    EXPECT_EQ(backend->opens, 3);
    ASSERT_EQ(delivered.size(), 2u);
}

TEST_F(RecorderTest, CapKeepsThe3750thBlockAndNothingAfter) {
    build();
    recorder->start_listening();
    clock->advance(1500ms);
    const std::int64_t first_captured = next_block_id;
    recorder->start();
    // The cap is 1920000 / 512 = 3750 blocks, or 120 s. The clock runs 5 s past it, so further
    // blocks do arrive and must be ignored.
    clock->advance(125s);

    EXPECT_FALSE(recorder->is_recording);
    EXPECT_EQ(levels.size(), 3750u);
    EXPECT_EQ(detector->evaluations, 3749);  // the block that reaches the cap is not judged
    // The 31 pre-roll blocks do not count towards the cap, so the clip below is longer than
    // max_samples.
    EXPECT_EQ(recorder->counters().total_samples, 1920000);
    EXPECT_TRUE(delivered.empty());          // nothing until the controller stops
    EXPECT_TRUE(backend->has_running_stream());

    const auto before_stop = clock->now();
    const auto clip = recorder->stop();
    EXPECT_EQ(clock->now() - before_stop, 20ms);  // long past the minimum: no wait
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->size(), (31u + 3750u) * 512u);
    EXPECT_EQ(block_ids(*clip), id_range(first_captured - 31, 31 + 3750));
}

TEST_F(RecorderTest, StopBeforeAnyStartWaitsForNothingAndDeliversNothing) {
    build();
    recorder->start_listening();
    clock->advance(2s);
    const auto before = clock->now();
    EXPECT_FALSE(recorder->stop().has_value());
    // The 20 ms closing wait happens even with nothing recorded; the one-second minimum applies
    // only after a start.
    EXPECT_EQ(clock->now() - before, 20ms);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(backend->opens, 2);  // closed and reopened all the same
    EXPECT_EQ(backend->closes, 1);
    EXPECT_TRUE(recorder->is_listening());
}

TEST_F(RecorderTest, StopWithNothingOpenOpensAStream) {
    build();
    // Even without a stream to close, stop ends with one open, as listening between recordings is
    // on by default.
    EXPECT_FALSE(recorder->stop().has_value());
    EXPECT_EQ(backend->opens, 1);
    EXPECT_EQ(backend->closes, 0);
}

TEST_F(RecorderTest, StartFromClosedOpensAStreamAndCaptures) {
    build();
    recorder->start();
    EXPECT_TRUE(recorder->is_recording);
    EXPECT_TRUE(recorder->is_listening());
    clock->advance(100ms);
    EXPECT_EQ(levels.size(), 3u);
}

TEST_F(RecorderTest, NoLevelsWhileOnlyListening) {
    build();
    recorder->start_listening();
    clock->advance(2s);
    // Some 62 blocks arrive and may serve as pre-roll, but none is metered or judged.
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(detector->evaluations, 0);
}

struct LevelCase {
    const char* name;
    std::vector<float> pattern;  // repeated over the block
    float level;
};

class Level : public RecorderTest, public ::testing::WithParamInterface<LevelCase> {};

// The level is min(1, 10 x RMS). For 0.03 and 0.04 the mean square is (0.0009 + 0.0016) / 2 =
// 0.00125, its root 0.0353553, and the level 0.353553. For 0.7 and -0.9 the root is about 0.806,
// so the level is capped at 1.
TEST_P(Level, IsTenTimesTheRmsCappedAtOne) {
    make_block = [this](std::int64_t) {
        std::vector<float> block(block_size);
        const auto& pattern = GetParam().pattern;
        // The patterns are one or two samples long and divide the 512-sample block evenly, so the
        // block's RMS is that of the pattern.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = pattern[i % pattern.size()];
        return block;
    };
    build();
    recorder->start();
    clock->advance(100ms);
    ASSERT_EQ(levels.size(), 3u);
    for (const float level : levels) EXPECT_NEAR(level, GetParam().level, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Level,
    ::testing::Values(LevelCase{"Silence", {0.0f}, 0.0f}, LevelCase{"Constant005", {0.05f}, 0.5f},
                      LevelCase{"NegativeConstant005", {-0.05f}, 0.5f}, LevelCase{"Alternating002", {0.02f, -0.02f}, 0.2f},
                      LevelCase{"RmsOfOneTenth", {0.1f}, 1.0f}, LevelCase{"Loud", {0.7f, -0.9f}, 1.0f},
                      LevelCase{"Square", {0.03f, 0.04f}, 0.35355339f}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct SilenceCase {
    const char* name;
    bool auto_stop;
    int silence_threshold_ms;
    std::int64_t speech_blocks;  // the first blocks after start are speech, the rest not
    std::optional<std::int64_t> capture_ends_after;  // blocks captured in all, if capture ends
};

class SilenceTracking : public RecorderTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTracking, EndsCaptureOnlyAfterSpeechThenEnoughSilence) {
    const auto& c = GetParam();
    build({.silence_threshold_ms = c.silence_threshold_ms, .auto_stop = c.auto_stop});
    recorder->start_listening();
    clock->advance(1500ms);
    const std::int64_t first_captured = next_block_id;
    // Blocks are told apart by their value: with first_captured = 46 and 5 speech blocks, ids 46
    // to 50 are speech and later ones are not. The locals are held by reference, so they must live
    // as long as blocks are judged.
    detector->speech = [&](std::span<const float> frame) {
        return static_cast<std::int64_t>(frame[0]) - 1 < first_captured + c.speech_blocks;
    };
    recorder->start();
    clock->advance(10s);

    const auto captured = static_cast<std::int64_t>(levels.size());
    const auto counters = recorder->counters();
    if (c.capture_ends_after) {
        EXPECT_FALSE(recorder->is_recording);
        EXPECT_EQ(captured, *c.capture_ends_after);
        EXPECT_GE(counters.silence_samples, recorder->silence_threshold_samples);
        // One block less would still be under the threshold, so capture ended on the first block
        // to reach it. For 24000 samples that is the 47th silent one: 46 x 512 = 23552, 47 x 512 =
        // 24064.
        EXPECT_LT(counters.silence_samples - 512, recorder->silence_threshold_samples);
    } else {
        EXPECT_TRUE(recorder->is_recording);
        EXPECT_EQ(counters.has_speech_started, c.speech_blocks > 0);
        // Silence counts from the last speech frame on, never before the first one.
        const std::int64_t silent_after_speech = c.speech_blocks > 0 ? captured - c.speech_blocks : 0;
        EXPECT_EQ(counters.silence_samples, silent_after_speech * 512);
    }
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(static_cast<std::int64_t>(clip->size()) / 512 - 31, captured);  // ended capture keeps its blocks
}

// The ends are written as speech plus silent blocks. A 100 ms threshold is 1600 samples, so 3
// silent blocks (1536) are too few and the 4th (2048) ends the capture. Two cases do not end: no
// speech was heard, or auto-stop is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceTracking,
    ::testing::Values(SilenceCase{"AutoStopOn47thSilentFrame", true, 1500, 5, 5 + 47},
                      SilenceCase{"ShortThreshold", true, 100, 2, 2 + 4},
                      SilenceCase{"NoSpeechNoAutoStop", true, 1500, 0, std::nullopt},
                      SilenceCase{"AutoStopOffKeepsCounting", false, 1500, 5, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RecorderTest, ShortTailOnlyLengthensASilenceUnderWay) {
    block_size = 700;  // one judged frame and a 188-sample tail per block
    build();
    std::int64_t first_captured = 0;
    detector->speech = [&](std::span<const float> frame) { return static_cast<std::int64_t>(frame[0]) - 1 == first_captured; };
    recorder->start();
    // The lambda reads first_captured by reference, so setting it after start is in time: no block
    // arrives until the clock moves.
    first_captured = next_block_id;
    std::vector<std::int64_t> silence;
    for (int i = 0; i < 3; ++i) {
        clock->advance(BLOCK_PERIOD);
        silence.push_back(recorder->counters().silence_samples);
    }
    // Block 1 is speech and its tail adds nothing, as no silence has begun. Block 2 adds 512 for
    // the judged frame and 188 for the tail, making 700; block 3 brings it to 1400.
    EXPECT_EQ(silence, (std::vector<std::int64_t>{0, 700, 1400}));
    EXPECT_EQ(detector->frame_sizes, (std::vector<std::size_t>{512, 512, 512}));
}

TEST_F(RecorderTest, StartClearsTheCountersAndTheDetector) {
    detector->speech = [](std::span<const float>) { return true; };
    build();
    recorder->start();
    clock->advance(200ms);
    EXPECT_TRUE(recorder->counters().has_speech_started);
    recorder->stop();
    detector->speech = [](std::span<const float>) { return false; };
    recorder->start();
    // Read before the clock moves, so no new block hides what start cleared; samples taken over
    // from the pre-roll are not counted either.
    const auto counters = recorder->counters();
    EXPECT_FALSE(counters.has_speech_started);
    EXPECT_EQ(counters.total_samples, 0);
    EXPECT_EQ(detector->resets, 2);
}

TEST_F(RecorderTest, CompletionCallbackIsReadWhenTheClipIsDelivered) {
    build();
    int dictation = 0;
    int command = 0;
    recorder->on_recording_complete = [&](AudioClip) {
        ++command;
        // What the controller does after a command recording: put the dictation handler back.
        recorder->on_recording_complete = [&](AudioClip) { ++dictation; };
    };
    recorder->start();
    clock->advance(100ms);
    recorder->stop();
    recorder->start();
    clock->advance(100ms);
    recorder->stop();
    // The command handler ran for the first clip only; the second clip went to the handler it had
    // left in its place.
    EXPECT_EQ(command, 1);
    EXPECT_EQ(dictation, 1);
}

TEST_F(RecorderTest, FailedReopenReportsAfterDeliveringAndLeavesTheRecorderClosed) {
    build();
    recorder->start_listening();
    clock->advance(1s);
    recorder->start();
    clock->advance(1s);
    // Set once the stream is open, so the open that fails is the one stop makes after closing.
    backend->failing_opens = 1;
    EXPECT_THROW(recorder->stop(), AudioError);
    ASSERT_EQ(delivered.size(), 1u);  // the clip reached its handler before the failure
    EXPECT_FALSE(recorder->is_listening());

    // The next start raises the flag first, then tries to open a stream again.
    backend->failing_opens = 1;
    EXPECT_THROW(recorder->start(), AudioError);
    EXPECT_TRUE(recorder->is_recording);
    EXPECT_FALSE(recorder->is_listening());
    recorder->start();
    EXPECT_TRUE(recorder->is_listening());
    clock->advance(100ms);
    // 31 levels come from the first recording, as 1000 / 32 = 31.25, and 3 from the 100 ms after
    // the stream came back. The failed start had no stream and adds none.
    EXPECT_EQ(levels.size(), 3u + 31u);
}

TEST_F(RecorderTest, AStreamThatWillNotStopStillDeliversItsRecording) {
    build();
    recorder->start();  // no stream yet, so no pre-roll: the clip is exactly what was recorded
    // 40 x 32 = 1280 ms, past the one-second minimum, so stop adds only its closing wait.
    clock->advance(40 * BLOCK_PERIOD);
    backend->failing_stops = 1;
    EXPECT_THROW(recorder->stop(), AudioError);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(block_ids(delivered[0]), id_range(0, 40));

    // The broken stream is gone; the next recording opens a fresh one after the usual pre-roll.
    EXPECT_EQ(backend->closes, 1);
    recorder->start();
    EXPECT_TRUE(recorder->is_listening());
    clock->advance(40 * BLOCK_PERIOD);
    ASSERT_TRUE(recorder->stop());
    ASSERT_EQ(delivered.size(), 2u);
    // Ids 9 to 39 are pre-roll, the end of the first recording, and 40 to 79 are new: 71 in a row
    // from 9. The failed stop did not cost the pre-roll.
    EXPECT_EQ(block_ids(delivered[1]), id_range(40 - 31, 31 + 40));
}

TEST_F(RecorderTest, IgnoresAnEmptyBuffer) {
    build();
    recorder->start();
    // Called directly, without moving the clock, so no scripted block can blur the result. A null
    // pointer with a length, and a length of zero, must each be ignored.
    recorder->_audio_callback(nullptr, 512);
    const std::vector<float> none;
    recorder->_audio_callback(none.data(), 0);
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(recorder->counters().total_samples, 0);
}

// Device choice: the default input device, else the first device with an input channel.
struct DeviceCase {
    const char* name;
    std::optional<AudioDeviceInfo> default_device;
    // The last number of a device is its input channel count; a device with 0 cannot record.
    std::vector<AudioDeviceInfo> devices;
    std::optional<int> chosen;  // absent: "No input audio device found"
    std::string log;
};

class DeviceChoice : public RecorderTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceChoice, PicksTheDefaultOrTheFirstInputDevice) {
    const auto& c = GetParam();
    backend->default_device = c.default_device;
    backend->device_list = c.devices;
    build();
    ::testing::internal::CaptureStdout();
    if (c.chosen) {
        recorder->start_listening();
        ASSERT_EQ(backend->requests.size(), 1u);
        EXPECT_EQ(backend->requests[0].device, *c.chosen);
    } else {
        try {
            recorder->start_listening();
            // Not FAIL, which would return at once: the captured output must still be collected
            // below.
            ADD_FAILURE() << "opened a stream without an input device";
        } catch (const AudioError& e) {
            EXPECT_STREQ(e.what(), "No input audio device found");
        }
        EXPECT_FALSE(recorder->is_listening());
    }
    // Falling back to another device is announced on stdout; with a default device, or with none
    // found, nothing is printed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
}

// In the first case USB Mic comes earlier in the list, yet the default, 3, wins. In the second,
// device 0 is passed over for having no input channel.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceChoice,
    ::testing::Values(
        DeviceCase{"Default", AudioDeviceInfo{3, "Built-in Microphone", 1},
                   {{0, "HDMI", 0}, {1, "USB Mic", 1}, {3, "Built-in Microphone", 1}}, 3, ""},
        DeviceCase{"Fallback", std::nullopt, {{0, "HDMI", 0}, {1, "USB Mic", 2}, {2, "Line In", 1}}, 1,
                   "[Audio] Using input device 1: USB Mic\n"},
        DeviceCase{"NoInputDevice", std::nullopt, {{0, "HDMI", 0}, {1, "Speakers", 0}}, std::nullopt, ""},
        DeviceCase{"NoDeviceAtAll", std::nullopt, {}, std::nullopt, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RecorderTest, OtherQueryErrorsPropagateUnchanged) {
    // A failing query is not the same as having no device: the error must come through with its
    // own type and text, not be turned into an AudioError or a fallback.
    backend->default_query_error = [] { throw std::logic_error("scripted query failure"); };
    build();
    try {
        recorder->start_listening();
        FAIL() << "the query error vanished";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "scripted query failure");
    }
}

// ---- a microphone that is not kept open ----

// Not listening between recordings: the stop leaves the microphone closed and forgets the
// pre-roll; the next recording opens a stream asking for every block at once, and begins
// with that stream's first block.
TEST_F(RecorderTest, WithoutListeningBetweenRecordingsTheNextClipBeginsAtItsStreamsFirstBlock) {
    build();
    recorder->listen_between_recordings(false);
    recorder->start_listening();
    clock->advance(2s);
    recorder->start();
    clock->advance(1500ms);
    ASSERT_TRUE(recorder->stop().has_value());
    EXPECT_FALSE(recorder->is_listening());
    EXPECT_FALSE(backend->has_running_stream());
    EXPECT_EQ(backend->opens, 1);

    // On to a block boundary, so the new stream's first block comes one block period later.
    const auto since_start = clock->now().time_since_epoch() % BLOCK_PERIOD;
    // The microphone stays closed for 160 periods, in which no id is used up. The bracketed part
    // goes on to the next boundary: 12 ms past one, it adds 20 ms. On a boundary 32 - 0 would add
    // a whole period, so the outer modulo makes it 0.
    clock->advance(160 * BLOCK_PERIOD + (BLOCK_PERIOD - since_start) % BLOCK_PERIOD);
    const std::int64_t first_of_new_stream = next_block_id;
    recorder->start();
    EXPECT_TRUE(backend->requests.back().capturing);
    clock->advance(1500ms);
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    // Whole division gives 46 blocks: the last comes 1472 ms after start, and a 47th would be due
    // at 1536 ms, when the stop's 20 ms wait has already ended at 1520 ms.
    EXPECT_EQ(block_ids(*clip), id_range(first_of_new_stream, 1500 / 32));
    EXPECT_EQ(recorder->press_to_first_sample(), 32ms);
    EXPECT_FALSE(recorder->is_listening());
}

// Released while idle and opened again at a press: what the stream captured between the
// press and the start is the beginning of the clip; nothing from before the release is.
TEST_F(RecorderTest, AReleasedMicrophoneOpenedAtAPressRecordsFromItsFirstSample) {
    build();
    recorder->start_listening();
    // Whole periods here and below keep the clock on a block boundary, so the first block after
    // the press comes a full 32 ms later.
    clock->advance(94 * BLOCK_PERIOD);
    recorder->stop_listening();
    EXPECT_FALSE(backend->has_running_stream());
    clock->advance(312 * BLOCK_PERIOD);

    const auto pressed_at = clock->now();
    const std::int64_t first_of_new_stream = next_block_id;
    recorder->open_for_press(pressed_at);
    EXPECT_TRUE(backend->requests.back().capturing) << "asked for every block at once from the first";
    // The 3 blocks of this time come before start, so they reach the clip through the pre-roll.
    clock->advance(100ms);  // the press's drain comes later than the stream's first blocks
    recorder->start();
    clock->advance(1500ms);
    std::optional<AudioClip> clip;
    const std::string log = test::capture_stdout([&] { clip = recorder->stop(); });
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), first_of_new_stream);
    EXPECT_EQ(ids, id_range(first_of_new_stream, static_cast<std::int64_t>(ids.size())));
    EXPECT_EQ(recorder->press_to_first_sample(), 32ms);
    EXPECT_EQ(log, "[Audio] Microphone opened at the press: first sample after 32 ms\n");
    EXPECT_TRUE(recorder->is_listening()) << "listening between recordings is still on";
}

TEST_F(RecorderTest, StopListeningLeavesARunningRecordingAlone) {
    build();
    recorder->start_listening();
    // One second brings 31 blocks, all still in the pre-roll, which is why the clip must begin at
    // id 0.
    clock->advance(1s);
    recorder->start();
    recorder->stop_listening();
    EXPECT_TRUE(backend->has_running_stream());
    clock->advance(1500ms);
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    const auto ids = block_ids(*clip);
    EXPECT_EQ(ids, id_range(0, static_cast<std::int64_t>(ids.size())));
    // 1500 ms add about 46 blocks to the 31, which passes 71 with room to spare; a recording cut
    // off at stop_listening would fall short.
    EXPECT_GT(ids.size(), 31u + 40u) << "the pre-roll and the whole recording";
}

// The stream already rolls: a press changes nothing and measures nothing.
TEST_F(RecorderTest, APressOnAnOpenStreamOpensNothing) {
    build();
    recorder->start_listening();
    recorder->open_for_press(clock->now());
    ASSERT_EQ(backend->requests.size(), 1u);
    EXPECT_FALSE(backend->requests[0].capturing);
    clock->advance(1s);
    EXPECT_EQ(recorder->press_to_first_sample(), std::nullopt);
}

}  // namespace
}  // namespace quillory
