// The form of the upload: FLAC, and WAV for the rest of the session once the service says it
// cannot take FLAC. Against a loopback stand-in that judges each upload by its file name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/audio/flac_codec.h"
#include "core/audio/wav_encoder.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

struct Upload {
    std::string filename;
    std::string content;
};

std::vector<Upload> uploads(const RecordingHttpServer& server) {
    std::vector<Upload> files;
    for (const auto& request : server.requests()) {
        for (const auto& part : request.parts) {
            if (part.name == "file") files.push_back({part.filename, part.content});
        }
    }
    return files;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
        return param_info.param.name;
    }
};

struct RefusalCase {
    std::string name;
    int status;
    std::string body;
    bool falls_back;  // a refusal of the format: WAV follows at once and from then on
};

class FlacRefusal : public PipelineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FlacRefusal, OnlyA400NamingTheFormatTurnsTheSessionToWav) {
    const RefusalCase& refusal = GetParam();
    server.reply_with("POST", TRANSCRIPTION_PATH, [&](const RecordedRequest& request) {
        for (const auto& part : request.parts) {
            if (part.name == "file" && part.filename == "audio.flac") return CannedReply{refusal.status, refusal.body};
        }
        return CannedReply{200, transcription_reply("Meet me at noon.")};
    });

    // One pipeline serves the whole session.
    const auto session = pipeline();
    const auto dictate = [&] {
        capture_stdout([&] { session._transcribe_async(worker_context(), AudioClip(16000, 0.01f)); });
    };
    dictate();
    auto first = uploads(server);
    ASSERT_EQ(first.size(), refusal.falls_back ? 2u : 1u);
    EXPECT_EQ(first[0].filename, "audio.flac");
    if (refusal.falls_back) {
        // The same samples, once more as WAV, and the text arrives as if nothing happened.
        EXPECT_EQ(first[1].filename, "audio.wav");
        EXPECT_EQ(bytes_of(first[1].content), _pcm16_to_wav(_flac_to_pcm16(bytes_of(first[0].content))));
        EXPECT_EQ(bytes_of(first[1].content), _audio_to_wav(AudioClip(16000, 0.01f)));
        EXPECT_EQ(notifier->all().back().subtitle, "Transcribed");
    } else {
        EXPECT_EQ(notifier->all().back().subtitle, "Error");
    }

    // The next dictation goes straight to the form that worked.
    dictate();
    const auto all = uploads(server);
    ASSERT_EQ(all.size(), first.size() + 1);
    EXPECT_EQ(all.back().filename, refusal.falls_back ? "audio.wav" : "audio.flac");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlacRefusal,
    ::testing::Values(
        RefusalCase{"FormatNamedInA400", 400,
                    R"({"error":{"message":"file must be one of the following types: [mp3 wav webm], got FLAC"}})", true},
        RefusalCase{"ContentTypeNamedInA400", 400, R"({"error":{"message":"unsupported content type audio/flac"}})", true},
        RefusalCase{"Other400", 400, R"({"error":{"message":"model_decommissioned"}})", false},
        RefusalCase{"FormatNamedInA500", 500, R"({"error":{"message":"flac decoder crashed"}})", false}),
    CaseName());

}  // namespace
}  // namespace quillory::test
