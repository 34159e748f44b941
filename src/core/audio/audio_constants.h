#pragma once

#include <cstddef>

namespace quillory {

// Rate of every clip and of the WAV header written for upload.
inline constexpr int SAMPLE_RATE = 16000;

// The detector judges 512-sample frames (32 ms at 16 kHz); the stream delivers blocks of the
// same length.
inline constexpr std::size_t FRAME_SIZE = 512;

// Longest recording kept, and shortest one `stop` lets happen.
inline constexpr int MAX_RECORDING_SECONDS = 120;
inline constexpr int MIN_RECORDING_SECONDS = 1;

}  // namespace quillory
