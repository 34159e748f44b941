/*
 * Runs the dictation pipeline against a recording server and checks the paste event, the
 * notification, the debug output and the requests that come out. Each test sets the replies,
 * settings and preferences first, then calls run(), and reads the results once it returns. The
 * table of runs fixes how the steps interact: cleanup comes before the filter, a matching snippet
 * with content bypasses filter, translation and watermark, and the watermark goes on after
 * translation. The later tests separate failures that end a run, which are those of the
 * transcription, from failed cleanups, which leave the transcript to be pasted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/audio/flac_codec.h"
#include "core/stores/history_entry.h"
#include "core/util/regex.h"
#include "core/util/text.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

// The braces matter: a braced list is evaluated left to right, so the id is built from trigger
// before trigger is moved from.
Snippet snippet(std::string trigger, std::string content) {
    return Snippet{"id-" + trigger, std::move(trigger), std::move(content)};
}

// Joins whole pieces, so a piece holding a multi-byte letter is never split; zero times gives an
// empty string.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One short of the 50 characters a preview shows, so a case reaches the limit by adding one
// character and passes it by adding two.
const std::string FORTY_NINE = repeat("abcdefg", 7);  // 49 characters

// One run from transcript to paste and notification.
struct RunCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores. The cases use designated initializers, which must follow
    // the order of these fields; a field that moves breaks them.
    const char* name;
    std::string transcript;
    bool cleanup = false;
    // Setting this has an effect only when cleanup is true, since no chat call for cleanup is made
    // otherwise.
    std::optional<std::string> cleanup_reply = std::nullopt;  // absent: echo
    std::optional<std::string> target_language = std::nullopt;
    // A failed translation does not end the run: the untranslated text is pasted, and the subtitle
    // still names the target language.
    std::optional<std::string> translation_reply = std::nullopt;  // absent: the service fails
    bool watermark = false;
    // Order matters, as the search ends at the first trigger found in the text. If that snippet
    // has no content, the text goes through as ordinary dictation, even when a later snippet
    // matches too: "please sign off now" is pasted although "please" has content.
    std::vector<Snippet> snippets = {};
    // Expected outcome; an absent paste means none.
    std::optional<std::pair<std::string, bool>> paste = std::nullopt;
    // Also selects the expected history mode: "Snippet" means an empty one.
    std::string subtitle;
    std::string message;
};

class DictationRun : public PipelineTest, public ::testing::WithParamInterface<RunCase> {};

// Covers both outcomes. With a paste there is exactly one event, holding the full text and the
// leading space flag, while the notification may show a shortened text. Without one nothing is
// posted, yet the user still gets a single notification.
TEST_P(DictationRun, PastesAndNotifiesLikeTheTable) {
    const auto& c = GetParam();
    set_transcript(c.transcript);
    cleanup_reply = c.cleanup_reply;
    translation_reply = c.translation_reply;
    // The watermark is a stored preference and not part of the settings snapshot, so it is set
    // apart from the rest.
    preferences->set_watermark_enabled(c.watermark);
    change_settings([&](SettingsSnapshot& s) {
        s.cleanup_enabled = c.cleanup;
        s.target_language = c.target_language;
        s.snippets = c.snippets;
    });

    run();

    const auto posted = posted_events();
    if (c.paste) {
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].kind, ControllerEvent::Kind::deliver_dictation);
        EXPECT_EQ(posted[0].kept_clip, "");
        EXPECT_EQ(posted[0].text, c.paste->first);
        EXPECT_EQ(posted[0].add_leading_space, c.paste->second);
        // A snippet's content is not what the user said: the history leaves it out.
        EXPECT_EQ(posted[0].history_mode, c.subtitle == "Snippet" ? "" : history_mode::DICTATION);
    } else {
        EXPECT_TRUE(posted.empty());
    }
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", c.subtitle, c.message}}));
}

// The lightning sign takes three bytes in UTF-8 but counts as one character. In the preview case
// 44 characters of text plus this make 59, so the preview keeps the first 6 of these, up to "exa",
// and adds three dots.
const std::string WATERMARK = " \u26A1 example.test";  // 15 characters

// The filter cases come in pairs around an edge. "Thank you." is dropped but "Thank you!" passes;
// "Hi" is too short but "Hi." is not. Without a target language an acute e or a typographic
// apostrophe drops the text, and with one the same text is translated. Lower-case Nordic letters
// pass, as the 51-character case shows for the ae letter, so in the upper-case case it is the
// capital that drops the text. That case also shows previews counting characters: 49 plus the
// two-byte letter make 50, and the full stop gives way to three dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, DictationRun,
    ::testing::Values(
        RunCase{.name = "ThankYouFullStopIsFiltered", .transcript = "Thank you.",
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"},
        RunCase{.name = "ThankYouExclamationIsPasted", .transcript = "Thank you!",
                .paste = {{"Thank you!", true}}, .subtitle = "Transcribed", .message = "Thank you!"},
        RunCase{.name = "TwoCharactersAreFiltered", .transcript = "Hi",
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"},
        RunCase{.name = "TwoCharactersAndFullStopArePasted", .transcript = "Hi.",
                .paste = {{"Hi.", true}}, .subtitle = "Transcribed", .message = "Hi."},
        RunCase{.name = "AcuteEWithoutTargetIsFiltered", .transcript = "Un caf\u00E9 noir",
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"},
        RunCase{.name = "AcuteEWithTargetIsTranslated", .transcript = "Un caf\u00E9 noir",
                .target_language = "English", .translation_reply = "A black coffee",
                .paste = {{"A black coffee", true}}, .subtitle = "Translated to English", .message = "A black coffee"},
        RunCase{.name = "OnlyAllowedNordicLettersArePasted", .transcript = "Bl\u00E5 \u00F8l",
                .paste = {{"Bl\u00E5 \u00F8l", true}}, .subtitle = "Transcribed", .message = "Bl\u00E5 \u00F8l"},
        RunCase{.name = "UpperCaseAeIsFiltered", .transcript = "\u00C6bler og p\u00E6rer",
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"},
        RunCase{.name = "CleanedTypographicApostropheIsFiltered", .transcript = "its fine", .cleanup = true,
                .cleanup_reply = "It\u2019s fine.",
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"},
        RunCase{.name = "CleanedTypographicApostropheWithTargetIsTranslated", .transcript = "its fine",
                .cleanup = true, .cleanup_reply = "It\u2019s fine.", .target_language = "German",
                .translation_reply = "Es ist gut.", .paste = {{"Es ist gut.", true}},
                .subtitle = "Translated to German", .message = "Es ist gut."},
        RunCase{.name = "MixedCaseSnippetWinsOverFilterTranslationAndWatermark",
                .transcript = "Send it to my address.", .target_language = "French",
                .translation_reply = "never", .watermark = true,
                .snippets = {snippet("My Address", "1 Main Street\nSpringfield")},
                .paste = {{"1 Main Street\nSpringfield", false}}, .subtitle = "Snippet",
                .message = "1 Main Street\nSpringfield"},
        RunCase{.name = "SnippetWinsOverTheFilter", .transcript = "Thank you.",
                .snippets = {snippet("Thank You", "Best regards, Ann")},
                .paste = {{"Best regards, Ann", false}}, .subtitle = "Snippet", .message = "Best regards, Ann"},
        RunCase{.name = "FirstStoredOfTwoMatchingSnippetsWins", .transcript = "please sign off now",
                .snippets = {snippet("Sign Off", "first"), snippet("sign", "second")},
                .paste = {{"first", false}}, .subtitle = "Snippet", .message = "first"},
        RunCase{.name = "MatchingSnippetWithoutContentLetsTheTextThrough", .transcript = "please sign off now",
                .snippets = {snippet("sign off", ""), snippet("please", "second")},
                .paste = {{"please sign off now", true}}, .subtitle = "Transcribed", .message = "please sign off now"},
        RunCase{.name = "LongSnippetIsPreviewed", .transcript = "my signature",
                .snippets = {snippet("signature", FORTY_NINE + "xy")},
                .paste = {{FORTY_NINE + "xy", false}}, .subtitle = "Snippet", .message = FORTY_NINE + "x..."},
        RunCase{.name = "WatermarkIsAppendedAndCountsInThePreview", .transcript = repeat("word ", 8) + "end.",
                .watermark = true, .paste = {{repeat("word ", 8) + "end." + WATERMARK, true}},
                .subtitle = "Transcribed", .message = repeat("word ", 8) + "end." + " \u26A1 exa..."},
        RunCase{.name = "FiftyCharactersAreShownWhole", .transcript = FORTY_NINE + ".",
                .paste = {{FORTY_NINE + ".", true}}, .subtitle = "Transcribed", .message = FORTY_NINE + "."},
        RunCase{.name = "FiftyOneCharactersArePreviewed", .transcript = FORTY_NINE + "\u00E6.",
                .paste = {{FORTY_NINE + "\u00E6.", true}}, .subtitle = "Transcribed", .message = FORTY_NINE + "\u00E6..."},
        RunCase{.name = "CleanupReplacesTheText", .transcript = "so um we meet at noon", .cleanup = true,
                .cleanup_reply = "So we meet at noon.", .paste = {{"So we meet at noon.", true}},
                .subtitle = "Transcribed", .message = "So we meet at noon."},
        RunCase{.name = "FailingTranslationPastesTheTextUnderTheLanguageSubtitle",
                .transcript = "See you at noon.", .target_language = "Spanish",
                .paste = {{"See you at noon.", true}}, .subtitle = "Translated to Spanish", .message = "See you at noon."},
        RunCase{.name = "TranslationThenWatermark", .transcript = "Good morning.", .target_language = "Italian",
                .translation_reply = "Buongiorno.", .watermark = true,
                .paste = {{"Buongiorno." + WATERMARK, true}}, .subtitle = "Translated to Italian",
                .message = "Buongiorno." + WATERMARK},
        RunCase{.name = "EmptyTranscriptEndsAsNoSpeech", .transcript = "", .cleanup = true,
                .subtitle = "No Speech Detected", .message = "Try speaking more clearly"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Relies on the fixture starting with cleanup off. The active application is looked up for cleanup
// alone, so a run without it must not pay for the lookup.
TEST_F(PipelineTest, CleanupOffMakesNoChatCallAndLooksUpNoContext) {
    set_transcript("um so the raw words");
    run();
    EXPECT_TRUE(chat_calls(std::string(FAST_CHAT_MODEL)).empty());
    EXPECT_EQ(context_lookups, 0);
    const auto posted = posted_events();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "um so the raw words");
}

// The counterpart of the test above: cleanup gets the transcript by itself as the user message,
// and the application is looked up once for the run.
TEST_F(PipelineTest, CleanupOnSendsTheTranscriptAndLooksUpTheActiveApplication) {
    set_transcript("we meet at noon");
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    run();
    const auto calls = chat_calls(std::string(FAST_CHAT_MODEL));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user_message, "we meet at noon");
    EXPECT_EQ(context_lookups, 1);
}

// Translation goes to the large model and cleanup to the fast one, so an empty list for the large
// model shows that the snippet ended the run before the target language was considered.
TEST_F(PipelineTest, SnippetMakesNoTranslationCall) {
    set_transcript("my address please");
    change_settings([](SettingsSnapshot& s) {
        s.target_language = "French";
        s.snippets = {snippet("my address", "1 Main Street")};
    });
    run();
    EXPECT_TRUE(chat_calls(std::string(LARGE_CHAT_MODEL)).empty());
}

TEST_F(PipelineTest, EveryCallCarriesTheKeyAndTheTranscriptionGetsTheClipAsFlac) {
    set_transcript("Meet me at noon.");
    change_settings([](SettingsSnapshot& s) {
        s.cleanup_enabled = true;
        s.target_language = "German";
    });
    translation_reply = "Treffen wir uns mittags.";
    run();
    const auto requests = server.requests();
    // One request for each step, in order: transcription, cleanup, translation. The upload is
    // therefore the first.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.headers.at("authorization"), "Bearer gsk_test");
    const auto& upload = requests[0];
    ASSERT_EQ(upload.path, TRANSCRIPTION_PATH);
    const auto file = std::find_if(upload.parts.begin(), upload.parts.end(), [](const auto& part) { return part.name == "file"; });
    // Has to stop the test here, because the iterator is dereferenced below.
    ASSERT_NE(file, upload.parts.end());
    EXPECT_EQ(file->filename, "audio.flac");
    EXPECT_EQ(file->content_type, "audio/flac");
    const std::vector<std::uint8_t> flac(file->content.begin(), file->content.end());
    // The second of 0.01 the run dictates, as 16-bit samples: 0.01 × 32767 truncated.
    EXPECT_EQ(_flac_to_pcm16(flac), std::vector<std::int16_t>(16000, 327));
}

TEST_F(PipelineTest, SettingsChangedDuringTheTranscriptionApplyToTheLaterSteps) {
    // The user turns cleanup off and picks a language while the upload is on its way.
    server.reply_with("POST", TRANSCRIPTION_PATH, [this](const RecordedRequest&) {
        // Runs while the server is answering the upload, so the run has already begun with cleanup
        // on and no language. The result can only be right if the pipeline reads the settings
        // again after the transcription.
        change_settings([](SettingsSnapshot& s) {
            s.cleanup_enabled = false;
            s.target_language = "Danish";
        });
        // The accented letter makes this a check of the filter as well: without a target language
        // the text would be dropped, so the filter too must see the language picked during the
        // upload.
        return CannedReply{200, transcription_reply("Caf\u00E9 at noon.")};
    });
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    translation_reply = "Caf\u00E9 ved middagstid.";
    run();
    EXPECT_TRUE(chat_calls(std::string(FAST_CHAT_MODEL)).empty());
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Translated to Danish", "Caf\u00E9 ved middagstid."}}));
}

TEST_F(PipelineTest, DebugLinesHoldTheUsersText) {
    set_transcript("hello there");
    change_settings([](SettingsSnapshot& s) {
        s.cleanup_enabled = true;
        s.target_language = "French";
    });
    cleanup_reply = "Hello there.";
    translation_reply = "Bonjour.";
    const std::string output = run();
    // The logged transcript is the raw one, in lower case and without the full stop that cleanup
    // adds.
    EXPECT_NE(output.find("[Debug] Transcribed text: 'hello there'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[Debug] Translated to French: 'Bonjour.'\n"), std::string::npos) << output;
}

TEST_F(PipelineTest, DebugLinesForFilterAndSnippet) {
    set_transcript("Thank you.");
    EXPECT_NE(run().find("[Debug] Filtered hallucination: 'Thank you.'\n"), std::string::npos);

    // The trigger is stored in lower case and without a full stop, so the match must ignore both
    // differences.
    set_transcript("My Address.");
    change_settings([](SettingsSnapshot& s) { s.snippets = {snippet("my address", FORTY_NINE + "xyz")}; });
    EXPECT_NE(run().find("[Debug] Snippet triggered: 'My Address.' -> '" + FORTY_NINE + "x...'\n"), std::string::npos);

    // In the debug line the dots follow the content whatever its length, unlike the notification,
    // which adds them only after a cut. The longer content above is cut to 50 characters first: 49
    // and one x.
    change_settings([](SettingsSnapshot& s) { s.snippets = {snippet("my address", "short")}; });
    EXPECT_NE(run().find("[Debug] Snippet triggered: 'My Address.' -> 'short...'\n"), std::string::npos);
}

// Changes the preference between two runs, so a value remembered from the first run would leave
// the second text without its watermark. The posted events add up over both runs, which is why two
// are expected at the end.
TEST_F(PipelineTest, WatermarkPreferenceIsReadAtEveryRun) {
    set_transcript("First run.");
    run();
    preferences->set_watermark_enabled(true);
    set_transcript("Second run.");
    run();
    const auto posted = posted_events();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].text, "First run.");
    EXPECT_EQ(posted[1].text, "Second run." + WATERMARK);
}

// ---- failures ----

struct TranscriptionFailure {
    const char* name;
    int status;
    std::string body;
    // The whole notification text, including the advice added under the error where there is any.
    std::string message;
};

class TranscriptionFails : public PipelineTest, public ::testing::WithParamInterface<TranscriptionFailure> {};

// Cleanup is switched on so that the missing chat call proves something: the failure ended the
// run, not the setting.
TEST_P(TranscriptionFails, EndsWithTheErrorAndNoPaste) {
    const auto& c = GetParam();
    server.reply("POST", TRANSCRIPTION_PATH, {c.status, c.body});
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    run();
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(chat_calls(std::string(FAST_CHAT_MODEL)).empty());
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Error", c.message}}));
}

// 300 characters of which the first 100 hold two-byte letters, so a byte count would cut
// at 50 characters.
const std::string LONG_ERROR = repeat("\u00E9", 100) + repeat("x", 200);

// The status decides the advice: 401 asks for a new look at the key, while 429, 502 and a reply
// without text say the recording is kept. The limit of 100 characters applies to the error text
// alone, and the advice is added after the cut. An error beside a text in a 200 reply wins over
// that text and comes without advice. When there is no error text to show, a fixed message takes
// its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptionFails,
    ::testing::Values(
        // The error text comes first; under it, what the user can do about it.
        TranscriptionFailure{"ErrorOf300CharactersIsCutTo100", 401, LONG_ERROR,
                             with_note(repeat("\u00E9", 100), FIX_KEY_NOTE)},
        TranscriptionFailure{"ShortErrorBodyShownWhole", 429, R"({"error":{"message":"slow down"}})",
                             with_note(R"({"error":{"message":"slow down"}})", KEPT_FOR_RETRY_NOTE)},
        TranscriptionFailure{"ErrorBesideTheText", 200, R"({"text":"hello there","error":"partial audio"})", "partial audio"},
        TranscriptionFailure{"ReplyWithoutText", 200, R"({"x_groq":{"id":"req_1"}})",
                             with_note("Transcription failed", KEPT_FOR_RETRY_NOTE)},
        TranscriptionFailure{"EmptyErrorBody", 502, "", with_note("Transcription failed", KEPT_FOR_RETRY_NOTE)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The description of what the request code raises for this server, taken straight from it.
std::string failure_description(const GroqDirect& groq) {
    // The content is irrelevant, as the failures provoked here do not depend on the audio.
    const std::vector<std::uint8_t> wav(44, 0);
    try {
        groq.transcribe_with_groq(wav, "gsk_test");
    } catch (const std::exception& e) {
        // Taking the expected text from the exception keeps the tests free of wording that belongs
        // to the HTTP and JSON libraries.
        return e.what();
    }
    // A marker instead of an exception, so that a caller can assert that the request really failed
    // before comparing texts.
    return "<no failure>";
}

// curl names how long a refused connection took ("after 0 ms"), which differs from one
// attempt to the next; everything else in the description must arrive unchanged.
std::string without_timing(const std::string& description) {
    // Applied to both sides of a comparison, so "after 0 ms" and "after 3 ms" both become "after N
    // ms" and compare equal.
    return Regex(R"(after \d+ ms)").replace_all(description, "after N ms");
}

TEST_F(PipelineTest, TransportFailureIsReportedWhole) {
    // Stays in scope for both attempts, the direct one and the one made by run(), so that they
    // meet the same refusing address.
    RefusingPort refusing;
    // Adds 120 characters of path to lengthen the description past 100, the limit for error texts
    // sent by the service. It must be set before groq() is called.
    service_settings.groq_api_url = refusing.base_url() + "/" + repeat("long-path-", 12);
    const std::string description = failure_description(*groq());
    // Guards the test's purpose: with a shorter description, a message cut at 100 characters would
    // look the same as a whole one.
    ASSERT_GT(text::code_point_count(description), 100u) << description;

    run();
    EXPECT_TRUE(deliveries().empty());
    const auto notifications = notifier->all();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Quillory");
    EXPECT_EQ(notifications[0].subtitle, "Error");
    EXPECT_EQ(without_timing(notifications[0].message), without_timing(with_note(description, KEPT_FOR_RETRY_NOTE)));
}

TEST_F(PipelineTest, UnreadableReplyIsReportedWhole) {
    // Status 200 with a body of 173 characters that is not JSON, so the failure arises in reading
    // the reply and not from the status. The canned reply serves two requests, one for the
    // expected description and one for the run.
    server.reply("POST", TRANSCRIPTION_PATH, {200, "<html>" + repeat("gateway says no ", 10) + "</html>", "text/html"});
    const std::string description = failure_description(*groq());
    // Without this check the marker text could end up as the expected message and hide that
    // nothing failed.
    ASSERT_NE(description, "<no failure>");

    run();
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Error", with_note(description, KEPT_FOR_RETRY_NOTE)}}));
}

TEST_F(PipelineTest, AnUnreadableCleanupReplyStillPastesTheTranscript) {
    // The transcript exists: a cleanup whose reply cannot be read must not cost it.
    set_transcript("we meet at noon");
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    server.reply_with("POST", CHAT_PATH, [](const RecordedRequest&) {
        // A successful status with a body that cannot be parsed takes a different path from the
        // refused request in the next test, but must end the same way.
        return CannedReply{200, "not json at all"};
    });
    run();
    const auto posted = deliveries();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "we meet at noon");
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Transcribed", "we meet at noon"}}));
}

// The user is not told about the failed cleanup: the only notification is the usual one for a
// transcript, with no error or advice in it.
TEST_F(PipelineTest, FailedCleanupKeepsTheRawTextSilently) {
    set_transcript("we meet at noon");
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    server.reply_with("POST", CHAT_PATH, [](const RecordedRequest&) {
        return CannedReply{503, R"({"error":{"message":"over capacity"}})"};
    });
    run();
    const auto posted = posted_events();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "we meet at noon");
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Transcribed", "we meet at noon"}}));
}

}  // namespace
}  // namespace quillory::test
