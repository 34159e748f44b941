/*
 * Checks that misheard forms in a transcript are replaced by the vocabulary terms they stand for.
 * Each case builds a VocabularyFix from a list of entries, a term with its heard forms, and
 * applies it to a text. The result carries the fixed text and the terms found in it. Most cases
 * share ENTRIES, whose order matters for the choice between overlapping forms.
 */
#include "core/vocabulary/vocabulary_fix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillory {
namespace {

// Most recent first, as the store keeps them: "NYC" before the longer "New York Times" shows
// that length, not recency, decides between forms starting at one place.
const std::vector<VocabularyEntry> ENTRIES{
    {"Vineela", {"vanilla", "vineyla"}},
    {"NYC", {"new york"}},
    {"New York Times", {"new york times"}},
    {"Zo\u00eb", {"zoey"}},
    {"\u0141ukasz", {"lukash", "\u0142ukas"}},
    {"C++", {"c plus plus", "c+"}},
    {"n8n.io", {"nan.io", "n eight n dot io"}},
};

struct FixCase {
    const char* name;
    std::string transcript;
    std::string fixed;
};

class Fix : public testing::TestWithParam<FixCase> {};

TEST_P(Fix, HeardFormsBecomeTheirTerms) { EXPECT_EQ(VocabularyFix(ENTRIES).apply(GetParam().transcript).text, GetParam().fixed); }

// A match must not touch a letter or digit, accented letters included, while a hyphen, quote or
// bracket may stand beside it. A space in a form matches a run of white space, even a line break,
// and the run goes with the match. Plus and dot stand for themselves. "c++" stays although it
// begins with the heard form "c+": replacing that part would leave "C+++".
INSTANTIATE_TEST_SUITE_P(
    Cases, Fix,
    testing::Values(
        FixCase{"AnyLetterCase", "Ask VANILLA or Vanilla or vineyla", "Ask Vineela or Vineela or Vineela"},
        FixCase{"PunctuationNextToAMatchStays", "\"Vanilla,\" she said (vanilla)! vanilla-ish.", "\"Vineela,\" she said (Vineela)! Vineela-ish."},
        FixCase{"NoPartOfAWord", "vanillas and avanilla and vanilla2 stay", "vanillas and avanilla and vanilla2 stay"},
        FixCase{"MultiWordFormsAcrossAnyWhiteSpace", "I live in New  York,\nnew\tyork.", "I live in NYC,\nNYC."},
        FixCase{"LongestFormAtOnePlaceWins", "read the new york times in new york", "read the New York Times in NYC"},
        FixCase{"NonAsciiTermKeptExactly", "Zoey met lukash", "Zo\u00eb met \u0141ukasz"},
        FixCase{"NonAsciiHeardFormInAnyCase", "\u0141UKAS and \u0142ukas", "\u0141ukasz and \u0141ukasz"},
        FixCase{"NonAsciiLettersAreWordCharacters", "\u0142ukasa and zoey\u00e9 stay", "\u0142ukasa and zoey\u00e9 stay"},
        FixCase{"PlusSignsMatchThemselves", "I write c plus plus and C+ daily", "I write C++ and C++ daily"},
        FixCase{"PlusIsNotARepeat", "cc and ccc stay", "cc and ccc stay"},
        FixCase{"DotIsNotAnyCharacter", "see nan.io, not nanxio", "see n8n.io, not nanxio"},
        FixCase{"TermWithADotFromSpokenForm", "Deploy on N eight n dot IO.", "Deploy on n8n.io."},
        FixCase{"TermsAsTranscribedStay", "vineela and c++", "vineela and c++"},
        FixCase{"NothingToFix", "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(VocabularyFixUse, NamesEveryTermFoundOnceInOrderAndAnEmptyVocabularyChangesNothing) {
    const auto result = VocabularyFix(ENTRIES).apply("C++ and vanilla, then c plus plus and Zo\u00eb");
    EXPECT_THAT(result.used_terms, testing::ElementsAre("C++", "Vineela", "Zo\u00eb"));
    EXPECT_EQ(VocabularyFix({}).apply("vanilla").text, "vanilla");
}

TEST(VocabularyFixUse, ManyFormsAreAllFoundLongestFirst) {
    // More forms than one compiled expression holds.
    std::vector<VocabularyEntry> entries;
    for (int i = 0; i < 450; ++i) entries.push_back({"T" + std::to_string(i), {"form " + std::to_string(i)}});
    // "form 1" from the loop is a prefix of this form and comes earlier in the list. If it won,
    // the text would end in "T1 2 3", so the longest form must win across all 451.
    entries.push_back({"Whole", {"form 1 2 3"}});
    EXPECT_EQ(VocabularyFix(entries).apply("form 7, form 449 and form 1 2 3").text, "T7, T449 and Whole");
}

}  // namespace
}  // namespace quillory
