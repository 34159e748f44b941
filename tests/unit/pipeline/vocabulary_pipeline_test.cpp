// The vocabulary in a dictation run: the hint the loopback stand-in receives with every
// upload, and where the spellings are put right among the other steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/services/transcription_prompt.h"
#include "core/util/text.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

using testing::ElementsAre;

// The `prompt` fields of every upload the stand-in received (absent: the upload had none).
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

class VocabularyRun : public PipelineTest {};

TEST_F(VocabularyRun, EveryUploadNamesTheMostRecentTermsWithinTheCapAndUsedTermsMoveFirst) {
    // 120 terms, the file's first the most recent; the cap leaves room for the first 79.
    std::string file = "[";
    for (int i = 0; i < 120; ++i) file += std::string(i ? "," : "") + R"({"term": "Term)" + std::to_string(1000 + i) + "\"}";
    write_file(storage.path() / "vocabulary.json", file + "]");
    set_transcript("Ask Term1110 about it.");

    run();
    run();

    const auto prompts = prompts_seen(server);
    ASSERT_EQ(prompts.size(), 2u);
    ASSERT_TRUE(prompts[0]);
    EXPECT_LE(text::code_point_count(*prompts[0]), MAX_PROMPT_CHARS);
    EXPECT_THAT(*prompts[0], testing::StartsWith("Glossary: Term1000, Term1001, Term1002,"));
    EXPECT_THAT(*prompts[0], testing::EndsWith(", Term1077, Term1078."));
    // The first transcript used Term1110, so the second upload names it first.
    ASSERT_TRUE(prompts[1]);
    EXPECT_THAT(*prompts[1], testing::StartsWith("Glossary: Term1110, Term1000, Term1001,"));
}

TEST_F(VocabularyRun, NoPromptFieldWithoutTerms) {
    set_transcript("Hello there.");
    run();  // no file
    write_file(storage.path() / "vocabulary.json", R"([{"heard": ["no term"]}])");
    run();
    write_file(storage.path() / "vocabulary.json", "[broken");
    run();
    EXPECT_THAT(prompts_seen(server), ElementsAre(std::nullopt, std::nullopt, std::nullopt));
}

TEST_F(VocabularyRun, SpellingsArePutRightAfterCleanupAndBeforeSnippets) {
    vocabulary->save_entry(std::nullopt, {"Vineela", {"vanilla"}});
    set_transcript("call vanilla");
    cleanup_reply = "Call Vanilla.";
    change_settings([](SettingsSnapshot& s) {
        s.cleanup_enabled = true;
        s.snippets = {Snippet{"id", "call vineela", "+1 555 0100"}};
    });
    run();
    const auto pasted = deliveries();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, "+1 555 0100");  // the trigger matched the fixed text
}

TEST_F(VocabularyRun, SpellingsArePutRightBeforeTranslationAndWatermark) {
    vocabulary->save_entry(std::nullopt, {"Vineela", {"vanilla"}});
    set_transcript("Thanks, vanilla.");
    translation_reply = "Danke, Vineela.";
    preferences->set_watermark_enabled(true);
    change_settings([](SettingsSnapshot& s) { s.target_language = "German"; });
    run();
    const auto translations = chat_calls(std::string(LARGE_CHAT_MODEL));
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].user_message, "Thanks, Vineela.");
    const auto pasted = deliveries();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_THAT(pasted[0].text, testing::StartsWith("Danke, Vineela. \u26A1"));
}

}  // namespace
}  // namespace quillory::test
