// The recorder with blocks arriving on their own thread while the test thread starts and
// stops recordings, as the main thread does. Block n holds 512 copies of n + 1.
#include "core/audio/vad_recorder.h"
#include "fakes/scripted_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillory {
namespace {

using namespace std::chrono_literals;

// Streams whose blocks come from a thread of their own, numbered across streams.
class ThreadedBackend final : public AudioBackend {
public:
    std::optional<AudioDeviceInfo> default_input_device() override { return AudioDeviceInfo{0, "threaded", 1}; }
    std::vector<AudioDeviceInfo> devices() override { return {}; }
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest&, AudioBlockHandler handler) override {
        // The stream keeps a reference to this backend, so the backend has to outlive every stream
        // it opens.
        return std::make_unique<Stream>(*this, std::move(handler));
    }

    // Waits until `count` more blocks than `since` were delivered.
    bool wait_for_blocks(std::int64_t since, std::int64_t count) {
        // The 10 s limit turns a stalled stream into a false result that the tests assert on,
        // instead of a hang.
        std::unique_lock lock(_mutex);
        return _delivered_cv.wait_for(lock, 10s, [&] { return _delivered >= since + count; });
    }
    std::int64_t delivered() {
        std::lock_guard lock(_mutex);
        return _delivered;
    }

private:
    class Stream final : public AudioInputStream {
    public:
        Stream(ThreadedBackend& backend, AudioBlockHandler handler) : _backend(backend), _handler(std::move(handler)) {}
        // Destroying a std::thread that is still joinable ends the process, so the destructor
        // joins it through stop().
        ~Stream() override { stop(); }
        void start() override {
            // Set before the thread exists; the other way round, run() could see false and leave
            // without delivering a block.
            _running = true;
            _thread = std::thread([this] { run(); });
        }
        // The join means that no handler call is still running once this returns. For the same
        // reason it can't be called from inside the handler, where the thread would wait for
        // itself. A repeated call finds nothing to join.
        void stop() override {
            _running = false;
            if (_thread.joinable()) _thread.join();
        }
        void close() override { stop(); }

    private:
        void run() {
            std::vector<float> block(FRAME_SIZE);
            while (_running) {
                // Taken from the backend's counter, so a stream opened later carries on the
                // numbering instead of starting again at 0.
                const std::int64_t id = _backend._next_id++;
                // The value is id + 1, so block 0 holds 1.0 and no block looks like zeroed memory.
                // A float holds whole numbers exactly up to 2^24, far beyond what these tests
                // reach.
                std::fill(block.begin(), block.end(), static_cast<float>(id + 1));
                _handler(block.data(), block.size());
                {
                    // Counted only after the handler has returned, so a test woken by
                    // wait_for_blocks knows the recorder has already been given those blocks.
                    std::lock_guard lock(_backend._mutex);
                    ++_backend._delivered;
                }
                _backend._delivered_cv.notify_all();
                std::this_thread::sleep_for(50us);  // pacing only, like a (fast) sound card
            }
        }

        ThreadedBackend& _backend;
        AudioBlockHandler _handler;
        std::atomic<bool> _running{false};
        std::thread _thread;
    };

    // Atomic because run() advances it without the mutex; _delivered is guarded by _mutex, which
    // the condition variable needs.
    std::atomic<std::int64_t> _next_id{0};
    std::mutex _mutex;
    std::condition_variable _delivered_cv;
    std::int64_t _delivered = 0;
};

// Notices any evaluation or reset that overlaps another one.
class OverlapCheckingDetector final : public VoiceActivityDetector {
public:
    bool is_speech(std::span<const float> frame) override {
        Guard guard(*this);
        // A fixed mix of speech and silence: values 7, 8 and 9 are speech, 10 to 13 are not, and
        // 14 is speech again.
        return static_cast<std::int64_t>(frame[0]) % 7 < 3;
    }
    // Takes no guard of its own, because is_speech already holds one and a second on the same call
    // would be counted as an overlap.
    double get_speech_prob(std::span<const float> frame) override { return is_speech(frame) ? 1.0 : 0.0; }
    void reset() override { Guard guard(*this); }

    std::atomic<int> overlaps{0};

private:
    struct Guard {
        explicit Guard(OverlapCheckingDetector& d) : detector(d) {
            // fetch_add returns the count from before, so anything but 0 means another call is
            // still inside the detector.
            if (detector._inside.fetch_add(1) != 0) ++detector.overlaps;
        }
        ~Guard() { detector._inside.fetch_sub(1); }
        // A copied guard would lower the count twice and hide later overlaps.
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        OverlapCheckingDetector& detector;
    };
    std::atomic<int> _inside{0};
};

// Turns a clip back into block numbers by reading the first sample of each frame and undoing the +
// 1. It relies on the clip starting at a block boundary; an empty clip gives an empty list.
std::vector<std::int64_t> block_ids(const AudioClip& clip) {
    std::vector<std::int64_t> ids;
    for (std::size_t offset = 0; offset < clip.size(); offset += FRAME_SIZE)
        ids.push_back(static_cast<std::int64_t>(clip[offset]) - 1);
    return ids;
}

TEST(RecorderThreads, ClipsAreUnbrokenRunsOfBlocksAcrossManyRecordings) {
    auto backend = std::make_shared<ThreadedBackend>();
    auto detector = std::make_shared<OverlapCheckingDetector>();
    // Virtual waits: the minimum length and the 20 ms pass at once, the blocks keep coming.
    auto clock = std::make_shared<test::TickingClock>(32ms);
    // Atomic, so it can be counted from whichever thread reports levels. The delivery counters are
    // plain, as clips are expected on the test thread, which delivered_elsewhere checks.
    std::atomic<int> levels{0};
    const auto main_thread = std::this_thread::get_id();
    int deliveries = 0;
    bool delivered_elsewhere = false;
    VADRecorder recorder(
        detector, 1500, 16000,
        [&](AudioClip) {
            ++deliveries;
            delivered_elsewhere |= std::this_thread::get_id() != main_thread;
        },
        [&](float) { ++levels; }, /*auto_stop=*/true, /*max_duration_seconds=*/2, backend, clock);

    recorder.start_listening();
    // Lets blocks arrive before the first recording, so that it too can begin with a full
    // pre-roll.
    ASSERT_TRUE(backend->wait_for_blocks(0, 40));
    constexpr int RECORDINGS = 40;
    for (int i = 0; i < RECORDINGS; ++i) {
        recorder.start();
        // Varies the length from one recording to the next, so that stop() falls at different
        // points: 1 block for i = 0, 8 for i = 1, 85 for i = 12, then 2 for i = 13.
        ASSERT_TRUE(backend->wait_for_blocks(backend->delivered(), 1 + (i * 7) % 90));
        const auto clip = recorder.stop();
        ASSERT_TRUE(clip.has_value());
        const auto ids = block_ids(*clip);
        ASSERT_GE(ids.size(), 32u) << "recording " << i;  // the full pre-roll and at least one block
        // A lost, repeated or swapped block breaks the run of consecutive numbers, including at
        // the seam between pre-roll and recording.
        for (std::size_t k = 1; k < ids.size(); ++k)
            ASSERT_EQ(ids[k], ids[k - 1] + 1) << "recording " << i << " breaks at block " << k;
        // All samples of a block are equal when delivered, so a first and last sample that differ
        // mean two blocks were mixed.
        for (std::size_t k = 0; k < ids.size(); ++k)
            ASSERT_EQ((*clip)[k * FRAME_SIZE + FRAME_SIZE - 1], (*clip)[k * FRAME_SIZE]) << "torn block";
    }
    EXPECT_EQ(deliveries, RECORDINGS);
    EXPECT_FALSE(delivered_elsewhere);
    EXPECT_EQ(detector->overlaps, 0);
    EXPECT_GT(levels, 0);
}

// Speech but for a second of silence every 700 blocks (22.4 s): a pause to cut at.
class PausingDetector final : public VoiceActivityDetector {
public:
    // Values whose remainder is 660 to 699 are silent: 40 blocks of 32 ms, or 1.28 s.
    bool is_speech(std::span<const float> frame) override { return static_cast<std::int64_t>(frame[0]) % 700 < 660; }
    double get_speech_prob(std::span<const float> frame) override { return is_speech(frame) ? 1.0 : 0.0; }
    void reset() override {}
};

TEST(RecorderThreads, PartsTakenWhileBlocksArriveAndTheRestMakeTheClipExactly) {
    auto backend = std::make_shared<ThreadedBackend>();
    VADRecorder recorder(std::make_shared<PausingDetector>(), 1500, 16000, nullptr, nullptr, false, MAX_RECORDING_SECONDS,
                         backend, std::make_shared<test::TickingClock>(32ms));
    recorder.cut_into_parts(true);
    recorder.start();
    // Read after start(), so that the worker asks for parts of this recording.
    const std::uint64_t id = recorder.recording_id();
    // A worker takes parts as they come, as the dictation's worker does.
    std::atomic<bool> recording{true};
    // Needs no lock: only the worker touches it until the join, and only the test thread after
    // that.
    std::vector<AudioClip> parts;
    std::thread worker([&] {
        // Counts the samples already taken, so each request continues exactly where the previous
        // part ended.
        std::size_t sent_until = 0;
        while (recording) {
            if (auto part = recorder.take_part(id, sent_until)) {
                sent_until += part->size();
                parts.push_back(std::move(*part));
            }
            std::this_thread::sleep_for(200us);
        }
    });
    // 2200 blocks span three pauses, at values 660, 1360 and 2060, which leaves room for the two
    // parts required below.
    ASSERT_TRUE(backend->wait_for_blocks(0, 2200));
    const auto clip = recorder.stop();
    recording = false;
    // Joined before parts is read, since the worker may still be adding one when the flag changes.
    worker.join();

    ASSERT_TRUE(clip.has_value());
    ASSERT_GE(parts.size(), 2u);
    AudioClip joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    // Has to hold before the comparison below, which reads as many samples from the clip as joined
    // has.
    ASSERT_LE(joined.size(), clip->size());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), clip->begin())) << "a part differs from the clip";
    // Adds the clip's samples from where the parts end, so the run of block numbers is also
    // checked across that seam.
    joined.insert(joined.end(), clip->begin() + static_cast<std::ptrdiff_t>(joined.size()), clip->end());
    const auto ids = block_ids(joined);
    for (std::size_t k = 1; k < ids.size(); ++k) ASSERT_EQ(ids[k], ids[k - 1] + 1) << "breaks at block " << k;
}

TEST(RecorderThreads, DestroyingTheRecorderWhileCapturingStopsTheStreamFirst) {
    auto backend = std::make_shared<ThreadedBackend>();
    auto detector = std::make_shared<OverlapCheckingDetector>();
    for (int i = 0; i < 10; ++i) {
        auto recorder = std::make_unique<VADRecorder>(detector, 1500, 16000, nullptr, nullptr, false,
                                                      MAX_RECORDING_SECONDS, backend, std::make_shared<test::TickingClock>(32ms));
        recorder->start();
        // Five new blocks show that capture is under way, so the recorder is destroyed while its
        // stream is still delivering.
        ASSERT_TRUE(backend->wait_for_blocks(backend->delivered(), 5));
        // Destroys the recorder, while the backend and the detector live on into the next round;
        // an evaluation left running could then overlap with the next recorder's.
        recorder.reset();
    }
    EXPECT_EQ(detector->overlaps, 0);
}

}  // namespace
}  // namespace quillory
