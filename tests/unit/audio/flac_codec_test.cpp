// The FLAC upload checked by decoders: the reference `flac` tool (an independent decoder that
// also verifies the MD5 signature) and libFLAC's own, against the WAV form of the same clip.
#include "core/audio/flac_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/audio/pcm16.h"
#include "core/audio/wav_encoder.h"
#include "support/audio_samples.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> sine(std::size_t count, float amplitude) {
    std::vector<float> clip(count);
    for (std::size_t i = 0; i < count; ++i) clip[i] = amplitude * std::sin(0.05f * static_cast<float>(i));
    return clip;
}

struct ClipCase {
    std::string name;
    std::vector<float> clip;
};

std::vector<ClipCase> clip_cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ScratchDir dir;
    return {
        {"Empty", {}},
        {"OneSample", {0.5f}},
        {"Extremes", {1.0f, -1.0f, 2.5f, -7.0f, nan, 0.0f, 0.99999f, -0.99999f, 1e-6f}},
        // One sample either side of the encoder's chunk and of libFLAC's block size.
        {"OddLengthTone", sine(4097, 0.8f)},
        {"BlockMinusOne", sine(4095, 0.3f)},
        {"HumanVoice", load_samples_16k(ALSA_VOICE, dir.path())},
        {"WhiteNoise", load_samples_16k(ALSA_NOISE, dir.path())},
    };
}

class FlacRoundTrip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(FlacRoundTrip, DecodesToExactlyTheSamplesOfTheWavUpload) {
    const std::vector<float>& clip = GetParam().clip;
    const std::vector<std::uint8_t> flac = _audio_to_flac(clip);
    const std::vector<std::uint8_t> wav = _audio_to_wav(clip);
    ASSERT_TRUE(is_flac(flac));

    // libFLAC's decoder (with the MD5 check on).
    std::vector<std::int16_t> expected;
    for (const float sample : clip) expected.push_back(to_pcm16(sample));
    EXPECT_EQ(_flac_to_pcm16(flac), expected);
    EXPECT_EQ(_pcm16_to_wav(_flac_to_pcm16(flac)), wav);

    // The reference tool decodes it to the very WAV file we would have uploaded.
    ScratchDir dir;
    write_bytes(dir.path() / "clip.flac", flac);
    ASSERT_EQ(run_command("flac --silent --decode --force -o " + shell_quote((dir.path() / "decoded.wav").string()) +
                          " " + shell_quote((dir.path() / "clip.flac").string())),
              0);
    const std::vector<std::uint8_t> decoded = read_bytes(dir.path() / "decoded.wav");
    if (clip.empty()) {
        EXPECT_EQ(decoded.size(), 44u);  // the tool leaves the sizes of an empty stream unset
    } else {
        EXPECT_EQ(decoded, wav);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FlacRoundTrip, ::testing::ValuesIn(clip_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(FlacUpload, RealSpeechTakesAtMostSixtyPercentOfTheWavBytes) {
    ScratchDir dir;
    const auto voice = load_samples_16k(speak_to_wav("Please send the quarterly figures to the whole team by Friday.",
                                                     dir.path()),
                                        dir.path());
    const auto recorded = load_samples_16k(ALSA_VOICE, dir.path());
    for (const std::vector<float>* clip : {&voice, &recorded}) {
        const double ratio = static_cast<double>(_audio_to_flac(*clip).size()) / static_cast<double>(_audio_to_wav(*clip).size());
        EXPECT_LE(ratio, 0.6) << clip->size() << " samples";
    }
}

TEST(FlacUpload, DamagedFilesAreRefusedNotMisread) {
    const std::vector<std::uint8_t> good = _audio_to_flac(sine(20000, 0.5f));
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<std::uint8_t> flipped = good;
    flipped[good.size() - 100] ^= 0x55;  // inside the last frame: its checksum no longer holds
    const std::vector<std::uint8_t> wav = _audio_to_wav(sine(100, 0.5f));
    for (const std::vector<std::uint8_t>* damaged : std::initializer_list<const std::vector<std::uint8_t>*>{&cut, &flipped, &wav}) {
        EXPECT_THROW(_flac_to_pcm16(*damaged), std::runtime_error) << damaged->size() << " bytes";
    }
}

}  // namespace
}  // namespace quillory::test
