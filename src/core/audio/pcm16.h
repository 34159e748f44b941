#pragma once

#include <cstdint>

namespace quillory {

// One sample as it is uploaded: clamped to −1…+1, NaN to 0, then scaled in single precision
// and truncated toward zero. Branch-free, so loops over it compile to vector instructions.
inline std::int16_t to_pcm16(float sample) {
    float clamped = sample == sample ? sample : 0.0f;
    clamped = clamped > 1.0f ? 1.0f : clamped;
    clamped = clamped < -1.0f ? -1.0f : clamped;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(clamped * 32767.0f));
}

}  // namespace quillory
