/*
 * Checks the bytes that _audio_to_wav builds from float samples: a 44-byte header, then one 16-bit
 * little-endian value for each sample. The small readers assemble numbers byte by byte, so the
 * expected values don't depend on the byte order of the machine running the tests. The tests cover
 * the header fields and the length first, then the conversion of single values, and last the order
 * of samples and bytes.
 */
#include "core/audio/wav_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace quillory {
namespace {

// Each byte is widened before its shift, because a plain byte promotes to a signed int, and 0x80
// or more shifted by 24 would not fit in it.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::string tag_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 4);
}

// The index counts samples, not bytes: sample 1 is read from bytes 46 and 47, just past the header
// and sample 0.
std::int16_t sample_at(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    return static_cast<std::int16_t>(u16_at(bytes, 44 + 2 * index));
}

TEST(AudioToWav, OneSecondIs32044Bytes) {
    // 44 header bytes plus 16000 samples of 2 bytes each.
    EXPECT_EQ(_audio_to_wav(std::vector<float>(16000, 0.25f)).size(), 32044u);
}

TEST(AudioToWav, WritesTheCommonPcmHeader) {
    const auto wav = _audio_to_wav(std::vector<float>(1000, 0.0f));
    // An assertion rather than an expectation, since the readers below index without a bounds
    // check and a short result must end the test here.
    ASSERT_EQ(wav.size(), 44u + 2000u);
    EXPECT_EQ(tag_at(wav, 0), "RIFF");
    // The RIFF size leaves out the tag and the size field itself: 2044 - 8 = 2036.
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    EXPECT_EQ(tag_at(wav, 8), "WAVE");
    EXPECT_EQ(tag_at(wav, 12), "fmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);     // format chunk size
    EXPECT_EQ(u16_at(wav, 20), 1u);      // PCM
    EXPECT_EQ(u16_at(wav, 22), 1u);      // mono
    EXPECT_EQ(u32_at(wav, 24), 16000u);  // sample rate
    EXPECT_EQ(u32_at(wav, 28), 32000u);  // byte rate
    EXPECT_EQ(u16_at(wav, 32), 2u);      // block alignment
    EXPECT_EQ(u16_at(wav, 34), 16u);     // bits per sample
    EXPECT_EQ(tag_at(wav, 36), "data");
    EXPECT_EQ(u32_at(wav, 40), 2000u);
}

TEST(AudioToWav, EmptyClipIsAHeaderAlone) {
    const auto wav = _audio_to_wav({});
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(u32_at(wav, 40), 0u);
}

struct SampleCase {
    float sample;
    std::int16_t expected;
};

class SampleConversion : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleConversion, ScalesClampsAndTruncatesTowardZero) {
    // The zeros on both sides show that converting an extreme value leaves its neighbours alone.
    const std::vector<float> clip{0.0f, GetParam().sample, 0.0f};
    const auto wav = _audio_to_wav(clip);
    EXPECT_EQ(sample_at(wav, 1), GetParam().expected);
    EXPECT_EQ(sample_at(wav, 0), 0);
    EXPECT_EQ(sample_at(wav, 2), 0);
}

// The scale is 32767 on both sides, so -32768 is never expected. 0.5 gives 16383.5 and must become
// 16383, where rounding would give 16384. The nextafter values land just under full scale and must
// drop to 32766, and NaN must come out as silence.
INSTANTIATE_TEST_SUITE_P(
    Values, SampleConversion,
    ::testing::Values(SampleCase{1.0f, 32767}, SampleCase{-1.0f, -32767}, SampleCase{0.5f, 16383},
                      SampleCase{-0.5f, -16383}, SampleCase{std::nextafter(1.0f, 0.0f), 32766},
                      SampleCase{std::nextafter(-1.0f, 0.0f), -32766}, SampleCase{1.0f / 32767.0f, 1},
                      SampleCase{0.99999f / 32767.0f, 0}, SampleCase{-0.99999f / 32767.0f, 0},
                      // Out of range: saturate rather than wrap around.
                      SampleCase{1.5f, 32767}, SampleCase{-2.0f, -32767}, SampleCase{1000.0f, 32767},
                      SampleCase{std::numeric_limits<float>::infinity(), 32767},
                      SampleCase{-std::numeric_limits<float>::infinity(), -32767},
                      SampleCase{std::numeric_limits<float>::quiet_NaN(), 0}));

TEST(AudioToWav, KeepsSampleOrderLittleEndian) {
    const auto wav = _audio_to_wav(std::vector<float>{0.5f, -0.5f, 1.0f});
    ASSERT_EQ(wav.size(), 50u);
    const std::vector<std::uint8_t> data(wav.begin() + 44, wav.end());
    // 16383 is 0x3FFF, stored as FF 3F; -16383 is 0xC001, stored as 01 C0; 32767 is 0x7FFF, stored
    // as FF 7F.
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xFF, 0x3F, 0x01, 0xC0, 0xFF, 0x7F}));
}

}  // namespace
}  // namespace quillory
