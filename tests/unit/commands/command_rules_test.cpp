/*
 * Checks the text rules behind the commands, without a pipeline or a server. One table maps spoken
 * sentences to actions, and a second checks what remains of a sentence once the command words are
 * removed, which is what the action then works with. The rest covers the wording shown to the user
 * and the checks a menu action must pass before it starts. The cases fix exact strings, spaces and
 * punctuation included, so a small change to a rule shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/app/commands/command_rules.h"
#include "core/app/commands/menu_actions.h"

namespace quillory::test {
namespace {

// A sentence and the action it should select; an empty action means that no keyword matched.
struct DetectCase {
    const char* name;
    std::string command;
    std::optional<std::string> action;
};

class DetectPreset : public ::testing::TestWithParam<DetectCase> {};

// The order of the keyword table decides, not the order of the words spoken. "Copy and paste this"
// gives paste although copy is said first, and "Undo the paste" gives undo.
TEST_P(DetectPreset, FirstKeywordOfTheTableWins) { EXPECT_EQ(_detect_preset(GetParam().command), GetParam().action); }

// Most keywords must stand as whole words: "spread" does not count as read, nor "added" as add.
// The summary keyword is only a beginning, so "Summary" and "summarise" both match it, but it
// still has to start a word. When a keyword is added, its place in the table matters, since it
// takes over sentences that only later entries matched before.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectPreset,
    ::testing::Values(
        DetectCase{"CopyAndPasteThisPastes", "Copy and paste this", "paste"},
        DetectCase{"UndoThePasteUndoes", "Undo the paste", "undo"},
        DetectCase{"SummarizeAYouTubeVideoIsYouTube", "Summarize this YouTube video", "youtube"},
        DetectCase{"WhatIsAGoodReplyIsASearch", "What is a good reply?", "web_search"},
        DetectCase{"FriendlyIsCasual", "Make it friendly", "casual"},
        DetectCase{"FormalIsProfessional", "Make it formal", "professional"},
        DetectCase{"SummaryPrefixCounts", "Summary please", "summarize"},
        DetectCase{"SummariseBritishSpelling", "summarise this", "summarize"},
        DetectCase{"SpreadThisBackMatchesNothing", "spread this back", std::nullopt},
        DetectCase{"CurlyApostropheMatchesNothing", "Who\u2019s that?", std::nullopt},
        DetectCase{"StraightApostropheSearches", "Who's that?", "web_search"},
        DetectCase{"LookupWithoutSpace", "lookup the weather", "web_search"},
        DetectCase{"ReadThisAloud", "Please read this aloud", "read_aloud"},
        DetectCase{"ReadItBack", "read it back to me", "read_aloud"},
        DetectCase{"SpeakThis", "speak this", "read_aloud"},
        DetectCase{"UpperCaseGrammar", "  FIX THE GRAMMAR  ", "grammar"},
        DetectCase{"ReplyBeatsFormal", "Reply formally to this", "respond"},
        DetectCase{"TranslateIsUnknown", "Translate this", std::nullopt},
        DetectCase{"EmptyIsUnknown", "", std::nullopt},
        // Unicode word boundaries: a letter outside ASCII glued to a keyword is part of the word.
        DetectCase{"AccentedLetterAfterKeywordBlocksIt", "copyé this", std::nullopt},
        DetectCase{"AccentedLetterBeforeKeywordBlocksIt", "écopy this", std::nullopt},
        DetectCase{"GreekLetterAfterUndoBlocksIt", "undoλ", std::nullopt},
        DetectCase{"NonAsciiNeighbourWordsDoNotBlock", "café copy naïve", "copy"},
        DetectCase{"NonAsciiUpperCaseIsLowered", "ÉCRIS casual", "casual"},
        DetectCase{"SummarPrefixAfterAccentIsBlocked", "ésummary", std::nullopt},
        // Adding to the vocabulary comes last in the table: every command an earlier keyword
        // names keeps its action.
        DetectCase{"AddThisToMyVocabulary", "Add this to my vocabulary.", "add_to_vocabulary"},
        DetectCase{"AddToVocabulary", "add to vocabulary", "add_to_vocabulary"},
        DetectCase{"VocabularyWithoutAddIsUnknown", "vocabulary", std::nullopt},
        DetectCase{"PasteBeatsVocabulary", "paste this and add it to my vocabulary", "paste"},
        DetectCase{"CopyBeatsVocabulary", "copy and add to vocabulary", "copy"},
        DetectCase{"SearchBeatsVocabulary", "what is the vocabulary to add", "web_search"},
        DetectCase{"GrammarBeatsVocabulary", "add grammar vocabulary", "grammar"},
        DetectCase{"AddedIsNotAdd", "added to vocabulary", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One cleanup function with its input and the exact text that should remain.
struct CleanupCase {
    const char* name;
    // A plain function pointer lets the three cleanup functions share one table, so each needs
    // exactly this signature.
    std::string (*clean)(std::string_view);
    std::string command;
    std::string expected;
};

class CommandCleanup : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(CommandCleanup, LeavesWhatTheActionNeeds) { EXPECT_EQ(GetParam().clean(GetParam().command), GetParam().expected); }

// Removing a word does not close the gap: "List the  youtube  songs" keeps the two spaces on
// either side and ends up with four. Marks at the ends are stripped only if they belong to the
// rule's set. "France?" loses its question mark, but in "Zürich?!" the exclamation mark stays and
// shields the one before it. The default video instruction applies only when nothing is left, so
// "YouTube." yields a lone full stop instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandCleanup,
    ::testing::Values(
        CleanupCase{"YouTubeAloneUsesTheDefault", youtube_instruction, "YouTube", std::string(DEFAULT_VIDEO_INSTRUCTION)},
        CleanupCase{"YouTubeFullStopLeavesTheStop", youtube_instruction, "YouTube.", "."},
        CleanupCase{"YouTubeInnerSpacesStay", youtube_instruction, "List the  youtube  songs", "List the    songs"},
        CleanupCase{"YouTubeWordInsideAnotherStays", youtube_instruction, "youtubers youtube", "youtubers"},
        CleanupCase{"YouTubeKeepsOriginalCase", youtube_instruction, "Summarize this YOUTUBE Video", "Summarize this  Video"},
        CleanupCase{"RespondToThisIsEmpty", reply_context, "Respond to this.", ""},
        CleanupCase{"ReplySaying", reply_context, "Reply to this saying I am busy.", "saying I am busy"},
        CleanupCase{"ReplyToThisAcrossSpaces", reply_context, "reply TO   THIS, politely", "politely"},
        CleanupCase{"ReplyKeepsInnerPunctuation", reply_context, "Reply, say no. Thanks.", "say no. Thanks"},
        CleanupCase{"ReplyNonAsciiContext", reply_context, "Reply to this: réponds «oui».", ": réponds «oui»"},
        CleanupCase{"SearchCapital", search_query, "What is the capital of France?", "the capital of France"},
        CleanupCase{"SearchAloneIsEmpty", search_query, "Search.", ""},
        CleanupCase{"SearchWhosAndMarks", search_query, "Who's the mayor of Zürich?!", "the mayor of Zürich?!"},
        // Only white space is trimmed before the marks, so the space after the comma stays.
        CleanupCase{"SearchLookUpKeepsTheSpaceAfterTheComma", search_query, "Look up, weather in Oslo.", " weather in Oslo"},
        CleanupCase{"SearchEveryPhraseRemoved", search_query, "search what is search", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Tests both sides of the limit: 30 characters appear unchanged, while a 31st is replaced by three
// dots.
TEST(UnknownCommand, ThirtyCharactersAreShownWholeThirtyOneAreCut) {
    const std::string thirty = "abcdefghij abcdefghij abcdefgh";  // 30 characters
    // Guards the literal itself, since a miscounted string would make the limit checks below
    // meaningless.
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(unknown_command_message(thirty), "'" + thirty + "' not recognized");
    EXPECT_EQ(unknown_command_message(thirty + "x"), "'" + thirty + "...' not recognized");
    // Counted in characters, not bytes.
    std::string thirty_accented;
    // Thirty of these letters take 60 bytes in UTF-8, so a limit counted in bytes would already
    // cut this string.
    for (int i = 0; i < 30; ++i) thirty_accented += "\u00E9";
    EXPECT_EQ(unknown_command_message(thirty_accented), "'" + thirty_accented + "' not recognized");
    EXPECT_EQ(unknown_command_message(thirty_accented + "\u00E9"), "'" + thirty_accented + "...' not recognized");
}

// The empty name has no first letter to change and must come back empty.
TEST(PresetTitle, CapitalisesTheFirstLetter) {
    EXPECT_EQ(preset_title("grammar"), "Grammar");
    EXPECT_EQ(preset_title("summarize"), "Summarize");
    EXPECT_EQ(preset_title(""), "");
}

// A menu action, the selection and keys it starts with, and the refusal expected, if any.
struct RefusalCase {
    const char* name;
    MenuAction action;
    std::string selection;
    std::optional<std::string> groq;
    std::optional<std::string> google;
    // Subtitle and message of the notification; empty when the action may go ahead.
    std::optional<std::pair<std::string, std::string>> refusal;
};

class MenuRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Only one refusal is returned, so the order of the checks matters. A preset with neither a
// selection nor a key is told about the selection.
TEST_P(MenuRefusal, FirstFailingCheckNotifies) {
    const auto& c = GetParam();
    SettingsSnapshot settings;
    settings.groq_key = c.groq;
    settings.google_key = c.google;
    const auto refusal = menu_action_refusal(c.action, c.selection, settings);
    if (!c.refusal) {
        EXPECT_FALSE(refusal.has_value());
        return;
    }
    // Stops the test before the dereference below when a refusal was expected but none came.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, (Notification{"Quillory", c.refusal->first, c.refusal->second}));
}

// The menu says "highlight text first", which differs from the message for spoken commands, so the
// two cannot share one constant.
const std::pair<std::string, std::string> NO_TEXT{"No Text Selected", "Please highlight text first"};
const std::pair<std::string, std::string> NO_GROQ{"No API Key", "Please set your Groq API key in Settings"};
const std::pair<std::string, std::string> NO_GOOGLE{"No Google Key", "Please set your Google API key in Settings"};

// An empty Groq key counts as missing, just like an absent one. The rows also show which key each
// action needs: a preset goes ahead without the Google key, and reading aloud goes ahead without
// the Groq key.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuRefusal,
    ::testing::Values(
        RefusalCase{"PresetWithoutSelection", MenuAction::preset, "", std::nullopt, std::nullopt, NO_TEXT},
        RefusalCase{"PresetWithoutGroqKey", MenuAction::preset, "text", std::nullopt, "g", NO_GROQ},
        RefusalCase{"PresetWithEmptyGroqKey", MenuAction::preset, "text", "", "g", NO_GROQ},
        RefusalCase{"PresetGoes", MenuAction::preset, "text", "k", std::nullopt, std::nullopt},
        RefusalCase{"RespondWithoutSelection", MenuAction::respond, "", "k", "g", NO_TEXT},
        RefusalCase{"RespondWithoutGroqKey", MenuAction::respond, "text", std::nullopt, "g", NO_GROQ},
        RefusalCase{"YouTubeWithoutSelection", MenuAction::youtube_summary, "", "k", "g",
                    std::pair<std::string, std::string>{"No URL Selected", "Please highlight a YouTube URL first"}},
        RefusalCase{"YouTubeWithoutGroqKey", MenuAction::youtube_summary, "url", std::nullopt, "g", NO_GROQ},
        RefusalCase{"ReadAloudWithoutSelection", MenuAction::read_aloud, "", "k", "g", NO_TEXT},
        RefusalCase{"ReadAloudWithoutGoogleKey", MenuAction::read_aloud, "text", "k", std::nullopt, NO_GOOGLE},
        RefusalCase{"ReadAloudNeedsNoGroqKey", MenuAction::read_aloud, "text", std::nullopt, "g", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
