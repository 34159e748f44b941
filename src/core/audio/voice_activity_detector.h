#pragma once

#include <span>

namespace quillory {

// Judges whether a 32 ms frame of 16 kHz mono audio holds speech. Implementations are
// recurrent: each evaluation advances an internal state, so frames must arrive in time order,
// and `reset` starts a new utterance. Not thread-safe; the recorder serialises all calls.
class VoiceActivityDetector {
public:
    virtual ~VoiceActivityDetector() = default;

    // True when the frame's speech probability is strictly above the threshold.
    virtual bool is_speech(std::span<const float> frame) = 0;
    // The same evaluation, returning the probability itself.
    virtual double get_speech_prob(std::span<const float> frame) = 0;
    // Clears the carried state, as after construction.
    virtual void reset() = 0;
};

}  // namespace quillory
