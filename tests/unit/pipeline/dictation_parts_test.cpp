// A long dictation sent in parts while it is recorded: the real pipeline on a worker thread,
// a real loopback server standing in for the service, parts handed over as the recorder
// hands them, and the uploads decoded and compared with the clip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/dictation_parts.h"
#include "core/audio/flac_codec.h"
#include "core/audio/pcm16.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr std::size_t RATE = 16000;

TEST(JoinPartTexts, JoinsInOrderWithSingleSpaces) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ""},
        {{" Hello there."}, "Hello there."},
        {{" First part.", " Second part. "}, "First part. Second part."},
        {{"One.", "", "  ", "Two."}, "One. Two."},  // a part that heard nothing adds no space
        {{"Zoë sagt", "Łukasz hört\n"}, "Zoë sagt Łukasz hört"},
    };
    for (const auto& [texts, expected] : cases) EXPECT_EQ(join_part_texts(texts), expected);
}

TEST(PartedTranscript, SendsTheRestAfterItsPartsAndTheWholeClipWithoutOrAfterAFailure) {
    PartedTranscript none;
    EXPECT_EQ(none.at_release(), PartedTranscript::AtRelease::whole_clip);
    EXPECT_EQ(none.previous_text(), "");

    PartedTranscript two;
    two.add(336000, "First.");
    two.add(700000, "Second.");
    EXPECT_EQ(two.sent_until(), 700000u);
    EXPECT_EQ(two.previous_text(), "Second.");
    EXPECT_EQ(two.at_release(), PartedTranscript::AtRelease::rest);

    two.fail();
    EXPECT_EQ(two.at_release(), PartedTranscript::AtRelease::whole_clip);
}

// The samples of every upload the stand-in received, as the service decodes them.
std::vector<std::vector<std::int16_t>> uploaded_samples(const RecordingHttpServer& server) {
    std::vector<std::vector<std::int16_t>> uploads;
    for (const auto& request : server.requests()) {
        if (request.path != TRANSCRIPTION_PATH) continue;
        for (const auto& part : request.parts) {
            if (part.name != "file") continue;
            const std::vector<std::uint8_t> bytes(part.content.begin(), part.content.end());
            uploads.push_back(_flac_to_pcm16(bytes));
        }
    }
    return uploads;
}

std::vector<std::optional<std::string>> prompts_seen(const RecordingHttpServer& server) {
    std::vector<std::optional<std::string>> prompts;
    for (const auto& request : server.requests()) {
        if (request.path != TRANSCRIPTION_PATH) continue;
        std::optional<std::string> prompt;
        for (const auto& part : request.parts) {
            if (part.name == "prompt") prompt = part.content;
        }
        prompts.push_back(prompt);
    }
    return prompts;
}

std::vector<std::int16_t> pcm16_of(std::span<const float> clip) {
    std::vector<std::int16_t> samples;
    for (const float sample : clip) samples.push_back(to_pcm16(sample));
    return samples;
}

std::vector<std::int16_t> joined(const std::vector<std::vector<std::int16_t>>& uploads, std::size_t first, std::size_t count) {
    std::vector<std::int16_t> all;
    for (std::size_t i = first; i < first + count; ++i) all.insert(all.end(), uploads.at(i).begin(), uploads.at(i).end());
    return all;
}

class PartsRun : public PipelineTest {
protected:
    PartsRun() {
        // 45 s in which no two samples in a row repeat; the recorder has cut it at 21 s.
        for (std::size_t i = 0; i < 45 * RATE; ++i)
            clip.push_back(static_cast<float>(0.4 * std::sin(static_cast<double>(i) * 0.0123) + 0.1 * std::sin(i * 0.5)));
        // Each upload gets the next answer: a transcript, or a status when it is a number.
        server.reply_with("POST", TRANSCRIPTION_PATH, [this](const RecordedRequest&) {
            std::lock_guard lock(answers_lock);
            const std::string answer = answers.empty() ? std::string() : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            if (answer == "503") return CannedReply{503, R"({"error":{"message":"Service Unavailable"}})"};
            return CannedReply{200, transcription_reply(answer)};
        });
    }

    // Records, hands over the parts cut at `cuts`, and ends the dictation once the stand-in
    // has received `uploads_before_release` uploads; returns the run's output.
    std::string dictate(std::vector<std::size_t> cuts, std::size_t uploads_before_release) {
        auto dictation = std::make_shared<DictationInParts>([this, cuts](std::size_t from) -> std::optional<AudioClip> {
            for (const std::size_t cut : cuts) {
                if (cut > from) return AudioClip(clip.begin() + static_cast<std::ptrdiff_t>(from), clip.begin() + static_cast<std::ptrdiff_t>(cut));
            }
            return std::nullopt;
        });
        const auto run_pipeline = pipeline();
        std::string output;
        std::thread worker([&] { output = capture_stdout([&] { run_pipeline._transcribe_in_parts(worker_context(), *dictation); }); });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (prompts_seen(server).size() < uploads_before_release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        dictation->finish(clip);
        worker.join();
        return output;
    }

    void answer(std::vector<std::string> next) {
        std::lock_guard lock(answers_lock);
        answers = std::move(next);
    }

    AudioClip clip;
    std::mutex answers_lock;
    std::vector<std::string> answers;
};

TEST_F(PartsRun, EachPartCarriesTheLastOnesTextAndTheJoinedTextIsPastedOnce) {
    vocabulary->save_entry(std::nullopt, {"Vineela", {"vanilla"}});
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    answer({" We met vanilla on Monday.", " She agreed", " to everything."});
    const std::string output = dictate({21 * RATE, 40 * RATE}, 2);

    // The glossary, then the end of the previous part's text.
    EXPECT_THAT(prompts_seen(server), ElementsAre(std::optional<std::string>("Glossary: Vineela."),
                                                  std::optional<std::string>("Glossary: Vineela. We met vanilla on Monday."),
                                                  std::optional<std::string>("Glossary: Vineela. She agreed")));
    // One cleanup, of the joined text; the spelling fixed once, on it.
    const auto cleanups = chat_calls(std::string(FAST_CHAT_MODEL));
    ASSERT_EQ(cleanups.size(), 1u);
    EXPECT_EQ(cleanups[0].user_message, "We met vanilla on Monday. She agreed to everything.");
    const auto pasted = deliveries();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, "We met Vineela on Monday. She agreed to everything.");
    EXPECT_TRUE(pasted[0].add_leading_space);

    // Every sample once: the uploads decode to the clip, in order, nothing missing or doubled.
    const auto uploads = uploaded_samples(server);
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].size(), 21 * RATE);
    EXPECT_EQ(uploads[1].size(), 19 * RATE);
    EXPECT_TRUE(joined(uploads, 0, 3) == pcm16_of(clip));
    EXPECT_TRUE(keeper->kept().empty());
    EXPECT_THAT(output, testing::HasSubstr("[Debug] Part 2 transcribed: ' She agreed'"));
}

TEST_F(PartsRun, TheHallucinationFilterJudgesTheJoinedText) {
    // "Thank you." alone is filtered; after a real part it is the end of a sentence.
    answer({"Send the invoice today.", " Thank you."});
    dictate({21 * RATE}, 1);
    const auto pasted = deliveries();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, "Send the invoice today. Thank you.");
}

struct FailureCase {
    std::string name;
    std::vector<std::string> answers;  // per upload, in order
    std::size_t uploads_before_release;
    std::size_t uploads;
    std::optional<std::string> pasted;  // nullopt: the whole clip is kept for a retry
};

class PartFailure : public PartsRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PartFailure, SendsTheWholeClipAtTheReleaseAndKeepsItWhole) {
    answer(GetParam().answers);
    dictate({21 * RATE, 40 * RATE}, GetParam().uploads_before_release);
    const auto uploads = uploaded_samples(server);
    ASSERT_EQ(uploads.size(), GetParam().uploads);
    EXPECT_TRUE(uploads.back() == pcm16_of(clip)) << "the last upload is the whole clip";
    const auto pasted = deliveries();
    if (GetParam().pasted) {
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_EQ(pasted[0].text, *GetParam().pasted);
        EXPECT_TRUE(keeper->kept().empty());
    } else {
        EXPECT_TRUE(pasted.empty());
        const auto kept = keeper->kept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(_flac_to_pcm16(keeper->read(kept[0])) == pcm16_of(clip)) << "the kept recording is not the whole clip";
        const auto notes = notifier->all();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].subtitle, "Error");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PartFailure,
    ::testing::Values(
        // The first part fails: no second part is sent, the whole clip goes at the release.
        FailureCase{"first_part", {"503", "The whole dictation."}, 1, 2, "The whole dictation."},
        // The second part fails after the first came back.
        FailureCase{"second_part", {"First.", "503", "The whole dictation."}, 2, 3, "The whole dictation."},
        // The rest fails at the release.
        FailureCase{"rest", {"First.", "Second.", "503", "The whole dictation."}, 2, 4, "The whole dictation."},
        // The whole clip fails too: it is kept whole for a retry.
        FailureCase{"part_and_whole", {"503", "503"}, 1, 2, std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(PartsRun, AShortDictationWithoutPartsGoesWholeAndAnAbandonedOneSendsNothing) {
    answer({"Short one."});
    dictate({}, 0);
    const auto uploads = uploaded_samples(server);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0] == pcm16_of(clip));
    EXPECT_THAT(prompts_seen(server), ElementsAre(std::nullopt));

    DictationInParts abandoned([](std::size_t) { return std::nullopt; });
    std::thread worker([&] { pipeline()._transcribe_in_parts(worker_context(), abandoned); });
    abandoned.abandon();
    worker.join();
    EXPECT_EQ(uploaded_samples(server).size(), 1u);
}

}  // namespace
}  // namespace quillory::test
