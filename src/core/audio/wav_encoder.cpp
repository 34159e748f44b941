/*
 * Builds a whole WAV file in memory in two steps: wav_with_header writes the header into a vector
 * that already has room for the samples, then the public function appends the sample bytes behind
 * it. Float clips pass through a fixed buffer chunk by chunk, while 16-bit samples are split into
 * bytes one at a time. No state is kept between calls.
 */
#include "core/audio/wav_encoder.h"

#include "core/audio/audio_constants.h"
#include "core/audio/pcm16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quillory {
namespace {

constexpr std::size_t HEADER_SIZE = 44;
constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
constexpr std::uint16_t BLOCK_ALIGN = CHANNELS * BITS_PER_SAMPLE / 8;

// Shifts the low byte out first, so the result is little-endian on any host: 2036 (0x7F4) becomes
// F4 07 00 00. Returns the position after the written bytes, so the order of the calls alone lays
// out the header.
std::uint8_t* put_u32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

std::uint8_t* put_u16(std::uint8_t* out, std::uint16_t value) {
    *out++ = static_cast<std::uint8_t>(value);
    *out++ = static_cast<std::uint8_t>(value >> 8);
    return out;
}

// The array type admits only four-character literals plus their terminator, which is not copied;
// this is why "fmt " needs its trailing space.
std::uint8_t* put_tag(std::uint8_t* out, const char (&tag)[5]) {
    std::memcpy(out, tag, 4);
    return out + 4;
}

// Converts up to CHUNK samples into `out` as little-endian 16-bit values.
constexpr std::size_t CHUNK = 4096;
void encode_chunk(std::span<const float> samples, std::array<std::uint8_t, 2 * CHUNK>& out) {
    // A little-endian host already holds each value in file order, so its bytes are copied as they
    // are; other hosts go through put_u16.
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::int16_t pcm = to_pcm16(samples[i]);
            std::memcpy(out.data() + 2 * i, &pcm, sizeof pcm);
        }
    } else {
        std::uint8_t* bytes = out.data();
        for (const float sample : samples) bytes = put_u16(bytes, static_cast<std::uint16_t>(to_pcm16(sample)));
    }
}

// The common 44-byte header for `sample_count` 16-bit mono samples, with room reserved for them.
std::vector<std::uint8_t> wav_with_header(std::size_t sample_count) {
    const auto data_size = static_cast<std::uint32_t>(sample_count * BLOCK_ALIGN);
    std::array<std::uint8_t, HEADER_SIZE> header{};
    std::uint8_t* out = header.data();
    out = put_tag(out, "RIFF");
    // Counts what follows this field: the 36 remaining header bytes plus the data. For 1000
    // samples that is 36 + 2000 = 2036.
    out = put_u32(out, static_cast<std::uint32_t>(HEADER_SIZE - 8) + data_size);
    out = put_tag(out, "WAVE");
    out = put_tag(out, "fmt ");
    // Length of the format fields up to the "data" tag: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    out = put_u32(out, 16);
    out = put_u16(out, 1);  // PCM
    out = put_u16(out, CHANNELS);
    out = put_u32(out, static_cast<std::uint32_t>(SAMPLE_RATE));
    out = put_u32(out, static_cast<std::uint32_t>(SAMPLE_RATE) * BLOCK_ALIGN);
    out = put_u16(out, BLOCK_ALIGN);
    out = put_u16(out, BITS_PER_SAMPLE);
    out = put_tag(out, "data");
    put_u32(out, data_size);

    // Appending to reserved room writes every byte once (no zero-filling).
    std::vector<std::uint8_t> wav;
    wav.reserve(HEADER_SIZE + data_size);
    wav.insert(wav.end(), header.begin(), header.end());
    return wav;
}

}  // namespace

std::vector<std::uint8_t> _audio_to_wav(std::span<const float> clip) {
    std::vector<std::uint8_t> wav = wav_with_header(clip.size());
    std::array<std::uint8_t, 2 * CHUNK> chunk;
    for (std::size_t start = 0; start < clip.size(); start += CHUNK) {
        const auto samples = clip.subspan(start, std::min(CHUNK, clip.size() - start));
        encode_chunk(samples, chunk);
        // The last chunk may be short, so only its filled part is appended: 5000 samples give 4096
        // and then 904, or 1808 bytes. An empty clip skips the loop and yields the header alone.
        wav.insert(wav.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * samples.size()));
    }
    return wav;
}

std::vector<std::uint8_t> _pcm16_to_wav(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> wav = wav_with_header(samples.size());
    for (const std::int16_t sample : samples) {
        // The bits are taken as unsigned before splitting: -2 becomes 0xFFFE, stored as FE FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        wav.push_back(static_cast<std::uint8_t>(bits));
        wav.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return wav;
}

}  // namespace quillory
