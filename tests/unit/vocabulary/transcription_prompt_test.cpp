#include "core/services/transcription_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/util/text.h"

namespace quillory {
namespace {

std::vector<std::string> numbered_terms(int count) {
    std::vector<std::string> terms;
    for (int i = 0; i < count; ++i) {
        char term[16];
        std::snprintf(term, sizeof term, "term-%03d", i);
        terms.emplace_back(term);
    }
    return terms;
}

// "Glossary: " and "." take 11 characters, the first term 8 and each further one 10 with its
// ", ": 79 terms make 799 characters, an 80th would make 809.
TEST(TranscriptionPrompt, NamesTheFirstTermsThatFitInOrder) {
    const auto prompt = transcription_prompt(numbered_terms(200));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(text::code_point_count(*prompt), 799u);
    EXPECT_THAT(*prompt, testing::StartsWith("Glossary: term-000, term-001, term-002,"));
    EXPECT_THAT(*prompt, testing::EndsWith(", term-077, term-078."));
}

struct PromptCase {
    const char* name;
    std::vector<std::string> terms;
    std::optional<std::string> prompt;
};

class ShortPrompts : public testing::TestWithParam<PromptCase> {};

TEST_P(ShortPrompts, AreTheGlossary) { EXPECT_EQ(transcription_prompt(GetParam().terms), GetParam().prompt); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortPrompts,
    testing::Values(PromptCase{"Example", {"Vineela", "n8n", "Kubernetes"}, "Glossary: Vineela, n8n, Kubernetes."},
                    PromptCase{"NoTermsNoPrompt", {}, std::nullopt},
                    PromptCase{"BlankTermsAreSkipped", {" ", "C++", ""}, "Glossary: C++."},
                    PromptCase{"ATermTooLongForTheBudgetEndsTheList", {std::string(900, 'x'), "n8n"}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TranscriptionPrompt, CountsCharactersNotBytes) {
    const auto prompt = transcription_prompt(std::vector<std::string>(300, "Zo\u00eb"));
    ASSERT_TRUE(prompt);
    // 11 + 3 + 157 * 5 = 799 characters, 957 bytes.
    EXPECT_EQ(text::code_point_count(*prompt), 799u);
    EXPECT_GT(prompt->size(), 800u);
}

TEST(TranscriptionPrompt, AnEarlierPartsEndFollowsTheGlossaryWithinTheSameBudget) {
    std::string previous;
    for (int i = 0; i < 200; ++i) previous += "word" + std::to_string(i) + " ";
    const auto prompt = transcription_prompt(numbered_terms(200), previous);
    ASSERT_TRUE(prompt);
    EXPECT_LE(text::code_point_count(*prompt), MAX_PROMPT_CHARS);
    // The glossary keeps to its share (39 terms make 399 characters), then the end of the text
    // follows from the start of a word.
    EXPECT_THAT(*prompt, testing::StartsWith("Glossary: term-000,"));
    EXPECT_THAT(*prompt, testing::HasSubstr("term-038. word"));
    EXPECT_THAT(*prompt, testing::EndsWith(" word198 word199"));
    EXPECT_GE(text::code_point_count(*prompt), MAX_PROMPT_CHARS - 8);  // the tail fills what is left
}

TEST(TranscriptionPrompt, AnEarlierPartsEndAloneOrShortComesWhole) {
    EXPECT_EQ(transcription_prompt(std::vector<std::string>{"Vineela"}, "  and then we met. "),
              "Glossary: Vineela. and then we met.");
    EXPECT_EQ(transcription_prompt({}, "and then we met."), "and then we met.");
    const auto long_tail = transcription_prompt({}, std::string(500, 'a') + " " + std::string(500, 'b'));
    EXPECT_EQ(long_tail, std::string(500, 'b'));  // cut inside the a's: the tail starts at the next word
}

}  // namespace
}  // namespace quillory
