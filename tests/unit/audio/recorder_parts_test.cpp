// A long recording cut into parts while it runs: the recorder driven block by block (a
// scripted stream, a scripted detector, virtual time), the parts taken as a worker would
// take them, and every sample accounted for, through the FLAC files that are uploaded.
#include "core/audio/flac_codec.h"
#include "core/audio/pcm16.h"
#include "core/audio/vad_recorder.h"
#include "fakes/scripted_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quillory {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackend;
using test::ScriptedDetector;
using test::TickingClock;

class RecorderParts : public ::testing::Test {
protected:
    RecorderParts() {
        // Every block differs from every other, sample by sample: a sum of two tones whose
        // phase runs on across blocks, as speech would.
        clock->on_tick = [this] {
            if (!backend->has_running_stream()) return;
            std::vector<float> block(FRAME_SIZE);
            for (auto& sample : block) {
                const double t = static_cast<double>(sample_index++) / SAMPLE_RATE;
                sample = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1234.5 * t));
            }
            backend->deliver(block);
        };
        // The detector's verdicts follow the script of the current second of the recording.
        detector->speech = [this](std::span<const float>) { return speaking; };
        recorder = std::make_unique<VADRecorder>(detector, 1500, SAMPLE_RATE, [](AudioClip) {}, AudioLevelCallback{},
                                                 false, MAX_RECORDING_SECONDS, backend, clock);
    }

    // Speech or silence for `duration`, taking parts every 100 ms the way the worker does.
    void record(bool speech, std::chrono::milliseconds duration) {
        speaking = speech;
        for (auto passed = 0ms; passed < duration; passed += 100ms) {
            clock->advance(100ms);
            if (auto part = recorder->take_part(id, sent_until)) {
                sent_until += part->size();
                parts.push_back(std::move(*part));
            }
        }
    }

    std::shared_ptr<TickingClock> clock = std::make_shared<TickingClock>(32ms);
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::unique_ptr<VADRecorder> recorder;
    std::int64_t sample_index = 0;
    bool speaking = false;
    std::uint64_t id = 0;
    std::size_t sent_until = 0;
    std::vector<AudioClip> parts;
};

TEST_F(RecorderParts, TheUploadedPartsAndTheRestDecodeToTheWholeClipSampleForSample) {
    recorder->start_listening();
    clock->advance(2s);  // a full pre-roll
    recorder->cut_into_parts(true);
    recorder->start();
    id = recorder->recording_id();
    record(true, 21s);
    record(false, 1s);
    record(true, 20s);
    record(false, 700ms);
    record(true, 3s);
    const auto clip = recorder->stop();
    ASSERT_TRUE(clip.has_value());
    EXPECT_FALSE(recorder->take_part(id, sent_until)) << "no part once the clip is delivered";

    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts) EXPECT_GE(part.size(), 20u * SAMPLE_RATE);
    ASSERT_LT(sent_until, clip->size());
    const AudioClip rest(clip->begin() + static_cast<std::ptrdiff_t>(sent_until), clip->end());

    // What the service receives: each part and the rest as a FLAC file of its own.
    std::vector<std::int16_t> uploaded;
    for (const AudioClip* piece : std::vector<const AudioClip*>{&parts[0], &parts[1], &rest}) {
        const auto decoded = _flac_to_pcm16(_audio_to_flac(*piece));
        uploaded.insert(uploaded.end(), decoded.begin(), decoded.end());
    }
    std::vector<std::int16_t> whole;
    for (const float sample : *clip) whole.push_back(to_pcm16(sample));
    ASSERT_EQ(uploaded.size(), whole.size()) << "samples lost or doubled at a cut";
    EXPECT_TRUE(uploaded == whole) << "the parts differ from the clip";
}

TEST_F(RecorderParts, NoPartsUnlessAskedNorForAnotherRecording) {
    recorder->start_listening();
    recorder->cut_into_parts(false);
    recorder->start();
    id = recorder->recording_id();
    record(true, 21s);
    record(false, 1s);
    EXPECT_TRUE(parts.empty());
    recorder->stop();

    recorder->cut_into_parts(true);
    recorder->start();
    const auto previous = id;
    id = recorder->recording_id();
    EXPECT_NE(id, previous);
    record(true, 21s);
    record(false, 1s);
    EXPECT_TRUE(parts.empty()) << "a pause is cut only once speech follows it";
    record(true, 1s);
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_FALSE(recorder->take_part(previous, 0)) << "a part of this recording for the last one's worker";
    recorder->stop();
}

}  // namespace
}  // namespace quillory
