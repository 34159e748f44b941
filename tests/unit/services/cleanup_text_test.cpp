/*
 * Pins down, with tables of input and expected output, the text steps around a clean-up request:
 * dropping filler words, deciding that a text is too short, and unwrapping the model's answer.
 * Each table feeds one parameterised test that makes a single call. The cases share no state, so
 * they can be added or reordered freely.
 */
#include "core/services/cleanup_text.h"

#include <gtest/gtest.h>

namespace quillory::test {
namespace {

struct FillerCase {
    const char* input;
    const char* sent;
};

class FillerRemoval : public ::testing::TestWithParam<FillerCase> {};

TEST_P(FillerRemoval, LeavesWhatTheModelMustSee) {
    EXPECT_EQ(cleanup::remove_fillers(GetParam().input), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillerRemoval,
    ::testing::Values(
        FillerCase{"Um, so I mean we should, like, go", ", so we should, go"},
        FillerCase{"you know what I mean", "what"},
        FillerCase{"umbrella summer errand ahead", "umbrella summer errand ahead"},
        FillerCase{"Ummm UH Errr yes", "yes"},
        FillerCase{"Ahhh, fine", ", fine"},
        FillerCase{"Um.", "."},
        FillerCase{"I like, apples", "I apples"},
        FillerCase{"I like apples and likely, pears", "I like apples and likely, pears"},
        FillerCase{"so , like , yes", "so , yes"},
        FillerCase{"YOU KNOW it", "it"},
        // Letters of every script are word characters: no filler inside these words.
        FillerCase{"ahí está", "ahí está"},
        FillerCase{"éum 3uh", "éum 3uh"},
        FillerCase{"um", ""},
        // Unicode white space (no-break, ideographic, line feeds) collapses to one space.
        FillerCase{"  hello\u00A0\u00A0world\u3000again\n\tnow  ", "hello world again now"}));

struct ShortCase {
    const char* text;
    bool too_short;
};

class ShortTextBypass : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortTextBypass, CountsTrimmedCharactersNotBytes) {
    EXPECT_EQ(cleanup::is_too_short(GetParam().text), GetParam().too_short);
}

// The limit lies between two and three characters: two Japanese characters are too short although
// they take six bytes in UTF-8, while "Um." is long enough. Inner spaces count, so " a b " trims
// to three.
INSTANTIATE_TEST_SUITE_P(Cases, ShortTextBypass,
                         ::testing::Values(ShortCase{"ok", true}, ShortCase{"  ok  ", true},
                                           ShortCase{"", true}, ShortCase{"\u00E9\u00E9", true},
                                           ShortCase{"\u65E5\u672C", true},
                                           ShortCase{"\u65E5\u672C\u8A9E", false},
                                           ShortCase{"Um.", false}, ShortCase{" a b ", false}));

struct AnswerCase {
    const char* answer;
    const char* text;
};

class AnswerUnwrapping : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerUnwrapping, TrimsThenDoubleQuotesThenSingleQuotes) {
    EXPECT_EQ(cleanup::unwrap_answer(GetParam().answer), GetParam().text);
}

// Double quotes are tried once, before single ones, so in '"Hello."' only the outer single pair
// goes. Blanks inside the quotes stay, because trimming came first.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerUnwrapping,
    ::testing::Values(AnswerCase{"\"Hello there.\"", "Hello there."},
                      AnswerCase{"'\"Hello.\"'", "\"Hello.\""},
                      AnswerCase{"\" word \"", " word "},
                      AnswerCase{"  Hi, how are you?\n", "Hi, how are you?"},
                      AnswerCase{"\"\"'It's fine'\"\"", "It's fine"},
                      AnswerCase{"\"\"", ""},
                      AnswerCase{"Don't stop", "Don't stop"}));

}  // namespace
}  // namespace quillory::test
