#include "core/app/dictation_rules.h"

#include <gtest/gtest.h>

namespace quillory::dictation {
namespace {

struct FilterCase {
    const char* name;
    std::string text;
    bool has_target_language;
    bool filtered;
};

class HallucinationFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HallucinationFilter, DecidesLikeTheTable) {
    const auto& c = GetParam();
    EXPECT_EQ(is_hallucination(c.text, c.has_target_language), c.filtered) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HallucinationFilter,
    ::testing::Values(
        FilterCase{"ThankYouFullStop", "Thank you.", false, true},
        FilterCase{"ThankYouExclamation", "Thank you!", false, false},
        FilterCase{"PhraseWithSpacesAndStops", "  Thanks for watching...  ", false, true},
        FilterCase{"LastPhraseOfList", "Subscribe to my channel", false, true},
        FilterCase{"PhraseInsideSentence", "I said thank you to her", false, false},
        FilterCase{"TwoCharacters", "Hi", false, true},
        FilterCase{"TwoCharactersPaddedWithSpaces", "  Hi  ", false, true},
        FilterCase{"ThreeCharacters", "Hi.", false, false},
        FilterCase{"TwoCodePointsOfFourBytes", "\u00F8\u00E5", false, true},
        FilterCase{"AcuteE", "Caf\u00E9 time", false, true},
        FilterCase{"AcuteEWithTarget", "Caf\u00E9 time", true, false},
        FilterCase{"AllowedNordicLetters", "bl\u00E5b\u00E6r og \u00F8l", false, false},
        FilterCase{"Oe", "c\u0153ur sur", false, false},
        FilterCase{"UpperCaseAe", "\u00C6ble", false, true},
        FilterCase{"TypographicApostrophe", "It\u2019s fine", false, true},
        FilterCase{"Emoji", "ok \U0001F600 yes", false, true},
        FilterCase{"InvalidUtf8Byte", std::string("abc\xff"), false, true},
        FilterCase{"Empty", "", false, true},
        FilterCase{"PlainSentence", "Meet me at noon.", false, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

Snippet snippet(std::string trigger, std::string content) { return Snippet{"id-" + trigger, std::move(trigger), std::move(content)}; }

TEST(SnippetTrigger, MixedCaseTriggerMatchesLowerCaseDictationWithFullStop) {
    const std::vector<Snippet> snippets = {snippet("My Address", "1 Main Street")};
    EXPECT_EQ(find_snippet_content("Please insert my address.", snippets), "1 Main Street");
}

TEST(SnippetTrigger, FirstStoredMatchWins) {
    const std::vector<Snippet> snippets = {snippet("sign", "first"), snippet("sign off", "second")};
    EXPECT_EQ(find_snippet_content("sign off now", snippets), "first");
}

TEST(SnippetTrigger, MatchesInsideWordsAndIgnoresEmptyTriggers) {
    const std::vector<Snippet> snippets = {snippet("", "never"), snippet("dress", "inner")};
    EXPECT_EQ(find_snippet_content("My ADDRESS", snippets), "inner");
}

TEST(SnippetTrigger, TriggerIsNotTrimmed) {
    const std::vector<Snippet> snippets = {snippet(" sig ", "x")};
    EXPECT_EQ(find_snippet_content("sig", snippets), std::nullopt);
    EXPECT_EQ(find_snippet_content("a sig b", snippets), "x");
}

TEST(SnippetTrigger, FirstMatchWithEmptyContentStopsTheSearch) {
    const std::vector<Snippet> snippets = {snippet("hello", ""), snippet("hello", "later")};
    EXPECT_EQ(find_snippet_content("hello there", snippets), "");
}

TEST(SnippetTrigger, NonAsciiTriggersCompareCaseInsensitively) {
    const std::vector<Snippet> snippets = {snippet("\u00C6RLIG HILSEN", "Mvh")};
    EXPECT_EQ(find_snippet_content("\u00E6rlig hilsen", snippets), "Mvh");
    EXPECT_EQ(find_snippet_content("nothing here", snippets), std::nullopt);
}

TEST(Watermark, IsSpaceBoltSpaceAndAddress) { EXPECT_EQ(watermark("quillory.app"), " \u26A1 quillory.app"); }

}  // namespace
}  // namespace quillory::dictation
