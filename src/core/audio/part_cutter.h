#pragma once

#include <cstdint>
#include <optional>

namespace quillory {

// A long dictation is cut into parts while the key is still held, so that all but the last
// part are transcribed before the release. Once the recording has passed PARTS_AFTER_SECONDS,
// every pause cuts: PART_PAUSE_MS without speech after speech in the part. Cutting at each
// pause keeps the rest sent at release short however long the user speaks. A cut is made
// only once speech follows its pause, so the rest sent at release always holds the last
// words: a pause before the release never leaves a part of bare silence to transcribe.
inline constexpr int PARTS_AFTER_SECONDS = 20;
inline constexpr int PART_PAUSE_MS = 600;

// Decides where a recording is cut, from the detector's verdict on each frame as it is
// captured. The cut falls in the middle of the pause's first PART_PAUSE_MS (or, when the
// recording reaches PARTS_AFTER_SECONDS during a longer pause, PART_PAUSE_MS / 2 before the
// frame that decided it), so both sides keep some of the silence and no word is split. It is
// returned with the first speech frame after the pause. Positions are sample indices in the clip (pre-roll included); nothing allocates, so the audio thread
// may use it.
class PartCutter {
public:
    PartCutter(std::int64_t first_cut_samples, std::int64_t min_pause_samples);
    // PARTS_AFTER_SECONDS and PART_PAUSE_MS at `sample_rate`.
    static PartCutter at_rate(int sample_rate);

    // A new recording: its clip begins at position 0.
    void reset();
    // One judged frame of `frame_samples` ending at clip position `end`. Returns the position
    // of a new cut, on the first speech after its pause: the part just finished is
    // [previous cut, returned position).
    std::optional<std::int64_t> observe(bool speech, std::int64_t frame_samples, std::int64_t end);
    // Where the part now growing begins (0 before the first cut).
    std::int64_t part_start() const { return _part_start; }

private:
    std::int64_t _first_cut_samples;  // no cut before this clip position
    std::int64_t _min_pause_samples;
    std::int64_t _part_start = 0;
    std::int64_t _silence = 0;  // samples without speech since the part's last speech
    bool _speech_in_part = false;
    std::optional<std::int64_t> _pending_cut;  // a pause long enough, waiting for speech
};

}  // namespace quillory
