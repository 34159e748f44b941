/*
 * Adds up silence after speech until it makes a pause, holds the cut in `_pending_cut`, and hands
 * it out with the next speech frame, where the new part begins. Frames must come in clip order,
 * with `reset` before each recording.
 */
#include "core/audio/part_cutter.h"

namespace quillory {

PartCutter::PartCutter(std::int64_t first_cut_samples, std::int64_t min_pause_samples)
    : _first_cut_samples(first_cut_samples), _min_pause_samples(min_pause_samples) {}

PartCutter PartCutter::at_rate(int sample_rate) {
    return PartCutter(static_cast<std::int64_t>(PARTS_AFTER_SECONDS) * sample_rate,
                      static_cast<std::int64_t>(PART_PAUSE_MS) * sample_rate / 1000);
}

void PartCutter::reset() {
    _part_start = 0;
    _silence = 0;
    _speech_in_part = false;
    _pending_cut.reset();
}

std::optional<std::int64_t> PartCutter::observe(bool speech, std::int64_t frame_samples, std::int64_t end) {
    if (speech) {
        _speech_in_part = true;
        _silence = 0;
        const auto cut = _pending_cut;
        if (cut) _part_start = *cut;
        _pending_cut.reset();
        return cut;
    }
    // Silence before the part's first word is no pause: a part holds speech.
    if (!_speech_in_part || _pending_cut) return std::nullopt;
    _silence += frame_samples;
    if (_silence < _min_pause_samples) return std::nullopt;
    // At 16 kHz a pause is 9,600 samples: with 512-sample frames the 19th silent one reaches
    // 9,728, and the cut lies 4,800 before its end.
    const std::int64_t cut = end - _min_pause_samples / 2;
    if (cut < _first_cut_samples) return std::nullopt;
    _pending_cut = cut;
    return std::nullopt;
}

}  // namespace quillory
