/*
 * Checks functions that count, shorten, lower-case and trim UTF-8 text by code point, not by byte.
 * Tables of named cases feed one assertion per function, and single tests cover cut and the limit
 * that preview takes as an argument. Invalid UTF-8 runs through the tables for counting, lowering
 * and trimming and through the cut tests: each bad byte counts as one character and comes out
 * unchanged, with no error raised.
 */
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::text {
namespace {

struct CountCase {
    std::string name;
    std::string utf8;
    std::size_t code_points;
};

class CodePointCount : public testing::TestWithParam<CountCase> {};

TEST_P(CodePointCount, CountsCharactersNotBytes) {
    EXPECT_EQ(code_point_count(GetParam().utf8), GetParam().code_points);
}

// The danish word has 10 characters in 13 bytes, and the emoji is one character though it takes
// four bytes. Falling back to single bytes gives the encoded surrogate a count of 3, not 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePointCount,
    testing::Values(CountCase{"empty", "", 0}, CountCase{"ascii", "hello", 5},
                    CountCase{"accented", "caf\u00e9", 4},
                    CountCase{"danish", "bl\u00e5b\u00e6rgr\u00f8d", 10},
                    CountCase{"emoji_beyond_bmp", "a\U0001F600b", 3},
                    CountCase{"cjk", "\u65e5\u672c\u8a9e", 3},
                    // Invalid UTF-8: a lone continuation byte, a truncated sequence, an
                    // encoded surrogate and an overlong slash each count byte by byte.
                    CountCase{"lone_continuation", "a\x80z", 3},
                    CountCase{"truncated_sequence", "a\xc3", 2},
                    CountCase{"encoded_surrogate", "\xed\xa0\x80", 3},
                    CountCase{"overlong", "\xc0\xaf", 2}),
    [](const auto& param) { return param.param.name; });

TEST(Cut, NeverSplitsACharacter) {
    EXPECT_EQ(cut("caf\u00e9s", 4), "caf\u00e9");
    // Each emoji is four bytes, so a limit of 1 must keep all four.
    EXPECT_EQ(cut("\U0001F600\U0001F601", 1), "\U0001F600");
    EXPECT_EQ(cut("short", 10), "short");
    EXPECT_EQ(cut("abc", 0), "");
}

TEST(Cut, KeepsInvalidBytesAsCharacters) {
    // The limit of 2 is used up by the a and the first bad byte. The literal is split because b
    // would otherwise be read as a hex digit of the escape.
    EXPECT_EQ(cut("a\xff\xfe" "b", 2), "a\xff");
    EXPECT_EQ(cut("\xe2\x82", 5), "\xe2\x82");  // truncated euro sign: two kept bytes
}

struct PreviewCase {
    std::string name;
    std::string text;
    std::string expected;
};

class Preview : public testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, FirstFiftyCharactersAndEllipsisOnlyWhenLonger) {
    EXPECT_EQ(preview(GetParam().text), GetParam().expected);
}

// Repeats a whole string, so a unit may be a character of several bytes, which the fill
// constructor of std::string can't do. A count of zero or less gives an empty string.
std::string repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// The default limit is 50, and exactly 50 characters pass unchanged. The three dots come on top of
// the limit, so 51 characters turn into 53. The accented rows would fail if bytes were counted: 50
// of those letters already take 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Preview,
    testing::Values(
        PreviewCase{"fifty_ascii_unchanged", repeat("a", 50), repeat("a", 50)},
        PreviewCase{"fifty_one_ascii_cut", repeat("a", 51), repeat("a", 50) + "..."},
        PreviewCase{"fifty_accented_unchanged", repeat("\u00e9", 50), repeat("\u00e9", 50)},
        PreviewCase{"fifty_one_accented_cut", repeat("\u00e9", 51), repeat("\u00e9", 50) + "..."},
        PreviewCase{"emoji_counted_once", repeat("\U0001F600", 51), repeat("\U0001F600", 50) + "..."},
        PreviewCase{"empty", "", ""}),
    [](const auto& param) { return param.param.name; });

TEST(Preview, TakesOtherLimits) {
    // Five characters are kept, and the dots are not counted among them.
    EXPECT_EQ(preview("\u00c6bler og p\u00e6rer", 5), "\u00c6bler...");
    EXPECT_EQ(preview("exactly30", 9), "exactly30");
}

struct LowerCase {
    std::string name;
    std::string text;
    std::string expected;
};

class ToLower : public testing::TestWithParam<LowerCase> {};

TEST_P(ToLower, LowersEveryScript) { EXPECT_EQ(to_lower(GetParam().text), GetParam().expected); }

// The nordic, french, greek and cyrillic rows would fail with lowering that knows only ASCII. In
// the last row the bad byte stays, and the letters on both sides of it are still lowered.
INSTANTIATE_TEST_SUITE_P(
    Table, ToLower,
    testing::Values(LowerCase{"ascii", "Hello World", "hello world"},
                    LowerCase{"nordic", "\u00c6\u00d8\u00c5", "\u00e6\u00f8\u00e5"},
                    LowerCase{"french", "\u00c9T\u00c9", "\u00e9t\u00e9"},
                    LowerCase{"greek", "\u039a\u0391\u039b\u0397", "\u03ba\u03b1\u03bb\u03b7"},
                    LowerCase{"cyrillic", "\u041f\u0420\u0418\u0412\u0415\u0422",
                              "\u043f\u0440\u0438\u0432\u0435\u0442"},
                    LowerCase{"emoji_untouched", "OK \U0001F600", "ok \U0001F600"},
                    LowerCase{"invalid_bytes_kept", "A\xffZ", "a\xffz"}),
    [](const auto& param) { return param.param.name; });

struct TrimCase {
    std::string name;
    std::string text;
    std::string expected;
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, StripsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim(GetParam().text), GetParam().expected);
}

// The white space beyond ASCII takes two or three bytes in UTF-8, so it has to be removed as whole
// characters. A string of nothing but white space becomes empty. An invalid byte is not white
// space: trimming stops there from both sides.
INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    testing::Values(TrimCase{"ascii", " \t\n hi there \r\n", "hi there"},
                    TrimCase{"no_break_space", "\u00a0caf\u00e9\u00a0", "caf\u00e9"},
                    TrimCase{"ideographic_space", "\u3000\u65e5\u672c\u3000", "\u65e5\u672c"},
                    TrimCase{"narrow_no_break_and_line_separator", "\u202fx\u2028", "x"},
                    TrimCase{"inner_space_kept", "  a  b  ", "a  b"},
                    TrimCase{"only_space", " \u00a0\u3000 ", ""},
                    TrimCase{"zero_width_space_is_not_white_space", "\u200bx\u200b", "\u200bx\u200b"},
                    TrimCase{"invalid_bytes_kept", " \xff ", "\xff"},
                    TrimCase{"empty", "", ""}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace quillory::text
