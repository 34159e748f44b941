#include "core/util/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillory {
namespace {

using ::testing::HasSubstr;

TEST(Regex, WordBoundariesFollowUnicode) {
    const Regex ah(R"(\bah\b)");
    EXPECT_FALSE(ah.search("ahí"));
    EXPECT_FALSE(ah.search("éah"));
    EXPECT_TRUE(ah.search("¡ah!"));
    EXPECT_TRUE(Regex(R"(^\w+$)").search("Ærø_日本9"));
}

TEST(Regex, WhiteSpaceCoversUnicodeSpaces) {
    EXPECT_EQ(Regex(R"(\s+)").replace_all("a\u00A0b\u3000c\u2009d\r\ne", "_"), "a_b_c_d_e");
}

TEST(Regex, CaselessMatchingFoldsAcrossScripts) {
    const Regex greek("σοφία", Regex::Case::insensitive);
    EXPECT_TRUE(greek.search("ΣΟΦΊΑ"));
    EXPECT_TRUE(Regex("æøå", Regex::Case::insensitive).search("ÆØÅ"));
    EXPECT_FALSE(Regex("æøå").search("ÆØÅ"));
}

TEST(Regex, FirstMatchReportsGroupsAndUnsetGroups) {
    const auto match = Regex(R"((a)|(b))").first_match("xxb");
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(match->groups[0], "b");
    EXPECT_EQ(match->groups[1], std::nullopt);
    EXPECT_EQ(match->groups[2], "b");
    EXPECT_FALSE(Regex("z").first_match("xxb").has_value());
}

TEST(Regex, AllMatchesAreFoundLeftToRightIncludingEmptyOnes) {
    const auto words = Regex(R"(\w+)").all_matches("un deux, trois");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2].groups[0], "trois");
    // An empty match advances by a whole character, never into the middle of one.
    const auto empties = Regex("x*").all_matches("é");
    EXPECT_EQ(empties.size(), 2u);
}

TEST(Regex, ReplacementUsesGroupsAndCanGrowTheText) {
    EXPECT_EQ(Regex(R"((\w)(\w*))").replace_all("ab cd", "<$2$1>"), "<ba> <dc>");
    EXPECT_EQ(Regex("a").replace_all(std::string(100, 'a'), "ééé"), [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "ééé";
        return s;
    }());
    EXPECT_EQ(Regex("a").replace_all("", "b"), "");
}

TEST(Regex, InvalidUtf8SubjectIsSearchedNotRejected) {
    const std::string broken = std::string("um \xFF\xFE um") + "\xC3";
    EXPECT_EQ(Regex(R"(\bum\b)").replace_all(broken, "X"), std::string("X \xFF\xFE X") + "\xC3");
}

TEST(Regex, ABadPatternNamesWhereItFails) {
    try {
        Regex bad("ab(c");
        FAIL() << "expected RegexError";
    } catch (const RegexError& e) {
        EXPECT_THAT(e.what(), HasSubstr("offset 4"));
    }
}

}  // namespace
}  // namespace quillory
