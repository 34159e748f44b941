#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillory {

// Encodes a clip as a FLAC file in memory (libFLAC): mono, 16 bits, SAMPLE_RATE, the same
// samples the WAV upload carries (see to_pcm16), lossless, with the sample count and MD5
// signature filled in. Speech takes about half the bytes of the WAV form. Throws
// std::runtime_error when libFLAC fails.
std::vector<std::uint8_t> _audio_to_flac(std::span<const float> clip);

// The 16-bit samples of a mono FLAC file; throws std::runtime_error for anything else (a
// damaged file, more than one channel, another sample size).
std::vector<std::int16_t> _flac_to_pcm16(std::span<const std::uint8_t> flac);

// Whether the bytes begin like a FLAC file.
bool is_flac(std::span<const std::uint8_t> bytes);

}  // namespace quillory
