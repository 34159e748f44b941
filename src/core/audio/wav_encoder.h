#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillory {

// Encodes a clip as a 16-bit PCM mono WAV file at SAMPLE_RATE, built in memory: the common
// 44-byte header, then each sample × 32767 truncated toward zero, little-endian. Samples
// outside −1…+1 are clamped first (NaN becomes silence), so an overdriven clip saturates
// instead of wrapping around into noise.
std::vector<std::uint8_t> _audio_to_wav(std::span<const float> clip);

// The same file for samples that are 16-bit already (a decoded FLAC upload).
std::vector<std::uint8_t> _pcm16_to_wav(std::span<const std::int16_t> samples);

}  // namespace quillory
