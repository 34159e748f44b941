/*
 * Drives the command pipeline with canned transcripts, selections and HTTP replies, and checks
 * what comes out: posted controller events, notifications, sounds, log text and the requests the
 * server recorded. Spoken commands go through transcription first and then to the action the words
 * name, while the menu tests call the jobs directly with a selection. Table rows cover the plain
 * outcomes, and separate tests cover request contents, waiting and failures. Replies, keys and
 * preferences are held by the shared fixture and must be in place before a job runs. Speech
 * finishes on its own thread, so those tests wait for its log or notification before they look at
 * results.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_fixture.h"
#include "core/app/commands/command_rules.h"
#include "core/stores/history_entry.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// An event as a test reads it: kind and text.
using Posted = std::pair<std::string, std::string>;

// Turns events into plain pairs so that a whole list can be compared at once. A paste that asks
// for a leading space becomes "paste_text+space", so a row expecting "paste_text" also asserts
// that no space was asked for. The history mode is dropped here and has to be checked separately.
std::vector<Posted> as_posted(const std::vector<ControllerEvent>& events) {
    std::vector<Posted> out;
    for (const auto& event : events) {
        std::string kind = to_string(event.kind);
        if (event.kind == ControllerEvent::Kind::paste_text && event.add_leading_space) kind += "+space";
        out.emplace_back(kind, event.text);
    }
    return out;
}

// The last character takes two bytes in UTF-8, so a cut at 50 bytes would split it. With "zz"
// added the search notification must show exactly these 50 characters; with "!" added the grammar
// notification must show them followed by "...".
const std::string FIFTY = std::string(49, 'a') + "\u00E9";  // 50 characters
// Failed chats and searches show the reply body as it came, so the rows reuse this body as the
// expected notification message.
const CannedReply SERVER_ERROR{500, R"({"error":{"message":"model overloaded"}})"};

// One spoken command: the words, the selection and the service's replies, then the expected
// outcome. The expected members default to empty or zero and the test compares each of them, so
// leaving one out of a row asserts that nothing of that kind happened.
struct SpokenCase {
    const char* name;
    std::string transcript;
    std::string selection;
    // False leaves only the Groq key set; true keeps the keys the fixture starts with.
    bool google_key = true;
    // Each pair is handed to answer_chat: words that single out one chat prompt, and the reply to
    // give for it.
    std::vector<std::pair<std::string, CannedReply>> chats = {};
    // Rows that must not reach the search service leave this empty and also keep search_requests
    // at zero.
    std::optional<CannedReply> search = std::nullopt;
    // Expected.
    std::vector<Posted> events = {};
    std::vector<Notification> notifications = {};
    std::vector<std::string> sounds = {};
    // The request counts tell a command that was refused locally from one that failed at the
    // service. Both post no event, but only the second has sent a request.
    std::size_t chat_requests = 0;
    std::size_t search_requests = 0;
};

// Fills in the title that the notifications share, so that rows state only the subtitle and the
// message.
Notification note(const std::string& subtitle, const std::string& message) { return {"Quillory", subtitle, message}; }

// WithParamInterface adds the rows to the existing fixture without a second ::testing::Test base,
// which TestWithParam would bring in.
class SpokenCommand : public CommandTest, public ::testing::WithParamInterface<SpokenCase> {};

// One body serves all rows, so it sets up whatever a row supplies and then checks every kind of
// outcome, the absent ones included. The setup comes before speak_command because the pipeline
// uses the transcript, replies and keys while it handles the command.
TEST_P(SpokenCommand, DoesWhatTheWordsAsk) {
    const auto& c = GetParam();
    set_transcript(c.transcript);
    for (const auto& [prompt, reply] : c.chats) answer_chat(prompt, reply);
    if (c.search) server.reply("POST", SEARCH_PATH, *c.search);
    if (!c.google_key) set_keys(GROQ_KEY, std::nullopt);

    speak_command(c.selection);

    const auto posted = posted_events();
    EXPECT_EQ(as_posted(posted), c.events);
    // What a command produced is kept in the history as a command answer; the copy of the
    // user's own selection and the keystroke commands are not.
    for (const auto& event : posted) {
        const bool answer = (event.kind == ControllerEvent::Kind::paste_text ||
                             event.kind == ControllerEvent::Kind::set_clipboard) && event.text != c.selection;
        EXPECT_EQ(event.history_mode, answer ? history_mode::COMMAND : "") << to_string(event.kind);
    }
    EXPECT_EQ(notifier->all(), c.notifications);
    EXPECT_EQ(system->sounds(), c.sounds);
    EXPECT_EQ(requests_to(CHAT_PATH).size(), c.chat_requests);
    EXPECT_EQ(requests_to(SEARCH_PATH).size(), c.search_requests);
    EXPECT_TRUE(requests_to(TTS_PATH).empty());  // speak-back is off by default
    // ASSERT stops the test here if the list is empty, because the next check indexes its first
    // element. The count also holds for rows refused locally: their audio has still been
    // transcribed once.
    ASSERT_EQ(requests_to(TRANSCRIPTION_PATH).size(), 1u);
    EXPECT_EQ(requests_to(TRANSCRIPTION_PATH)[0].headers.at("authorization"), std::string("Bearer ") + GROQ_KEY);
}

// Designated initializers must follow the member order of SpokenCase. Some rows differ only in the
// order of checks they pin down: "Translate this" with a selection is reported as unknown, but
// without one the missing selection is reported first. Others fix the sounds: a failed reply or
// search plays Basso, a failed preset plays nothing. The closing lambda makes each row's name part
// of the test name, so names must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenCommand,
    ::testing::Values(
        SpokenCase{.name = "UndoNeedsNoSelection", .transcript = "Undo that.", .selection = "",
                   .events = {{"undo", ""}}, .notifications = {note("Undo", "Action undone")}},
        SpokenCase{.name = "CopyPutsTheSelectionOnTheClipboard", .transcript = "Copy this", .selection = "Grüße",
                   .events = {{"set_clipboard", "Grüße"}}, .notifications = {note("Copied", "Text copied to clipboard")}},
        SpokenCase{.name = "CopyWithoutSelection", .transcript = "copy", .selection = "",
                   .notifications = {note("Nothing to Copy", "No text selected")}},
        SpokenCase{.name = "PasteAsksTheMainThreadSilently", .transcript = "Copy and paste this", .selection = "x",
                   .events = {{"paste_clipboard", ""}}},
        SpokenCase{.name = "YouTubeWithoutSelection", .transcript = "YouTube summary", .selection = "",
                   .notifications = {note("No URL Selected", "Please highlight a YouTube URL first")}},
        SpokenCase{.name = "YouTubeWithoutAVideoFailsWithoutRequest", .transcript = "youtube", .selection = "see my notes",
                   .notifications = {note("YouTube Error", "Invalid YouTube URL")}, .sounds = {"system:Basso"}},
        SpokenCase{.name = "ReplyGoesToTheClipboardWithPurr", .transcript = "Reply to this saying I am busy.",
                   .selection = "Can we meet?", .chats = {{"Draft a response", {200, chat_answer("Sorry, I am busy.")}}},
                   .events = {{"set_clipboard", "Sorry, I am busy."}},
                   .notifications = {note("Response Ready", "Copied to clipboard. Paste where you want it.")},
                   .sounds = {"system:Purr"}, .chat_requests = 1},
        SpokenCase{.name = "FailedReplyShowsTheBodyWithBasso", .transcript = "respond", .selection = "Hi",
                   .chats = {{"Draft a response", SERVER_ERROR}},
                   .notifications = {note("Error", SERVER_ERROR.body)}, .sounds = {"system:Basso"}, .chat_requests = 1},
        SpokenCase{.name = "ReplyWithoutSelection", .transcript = "respond", .selection = "",
                   .notifications = {note("No Text Selected", "Please highlight text before using voice command")}},
        SpokenCase{.name = "SearchNeedsNoSelection", .transcript = "What is the capital of France?", .selection = "",
                   .search = CannedReply{200, search_answer("  Paris is the capital.\n")},
                   .events = {{"set_clipboard", "Paris is the capital."}},
                   .notifications = {note("Search Result", "Paris is the capital.")}, .sounds = {"system:Purr"},
                   .search_requests = 1},
        SpokenCase{.name = "LongSearchAnswerIsCutWithoutEllipsis", .transcript = "search the sky", .selection = "",
                   .search = CannedReply{200, search_answer(FIFTY + "zz")}, .events = {{"set_clipboard", FIFTY + "zz"}},
                   .notifications = {note("Search Result", FIFTY)}, .sounds = {"system:Purr"}, .search_requests = 1},
        SpokenCase{.name = "SearchWithoutGoogleKeySendsNothing", .transcript = "look up the weather", .selection = "",
                   .google_key = false,
                   .notifications = {note("No Google Key", "Please set your Google API key in Settings")}},
        SpokenCase{.name = "SearchWithoutWords", .transcript = "Search.", .selection = "",
                   .notifications = {note("No Query", "Say what you want to search for")}},
        SpokenCase{.name = "FailedSearchShowsTheBody", .transcript = "who is Ada Lovelace", .selection = "",
                   .search = SERVER_ERROR, .notifications = {note("Search Error", SERVER_ERROR.body)},
                   .sounds = {"system:Basso"}, .search_requests = 1},
        SpokenCase{.name = "SearchWithEmptyCandidates", .transcript = "who is Ada", .selection = "",
                   .search = CannedReply{200, R"({"candidates":[]})"},
                   .notifications = {note("Search Error", "Unexpected response from search")},
                   .sounds = {"system:Basso"}, .search_requests = 1},
        SpokenCase{.name = "ReadAloudWithoutGoogleKey", .transcript = "read this aloud", .selection = "Hello",
                   .google_key = false,
                   .notifications = {note("No Google Key", "Please set your Google API key in Settings")}},
        SpokenCase{.name = "ReadAloudWithoutSelection", .transcript = "read this aloud", .selection = "",
                   .notifications = {note("No Text Selected", "Please highlight text before using voice command")}},
        SpokenCase{.name = "UnknownCommandWithSelection", .transcript = "Translate this", .selection = "Hallo",
                   .notifications = {note("Unknown Command", "'Translate this' not recognized")}},
        SpokenCase{.name = "UnknownCommandWithoutSelectionReportsTheSelection", .transcript = "Translate this",
                   .selection = "",
                   .notifications = {note("No Text Selected", "Please highlight text before using voice command")}},
        SpokenCase{.name = "GrammarReplacesTheSelection", .transcript = "Fix the grammar", .selection = "me go home",
                   .chats = {{"Fix the grammar", {200, chat_answer(FIFTY + "!")}}}, .events = {{"paste_text", FIFTY + "!"}},
                   .notifications = {note("Command Complete", FIFTY + "...")}, .chat_requests = 1},
        SpokenCase{.name = "FormalIsProfessional", .transcript = "make this more formal", .selection = "hey u",
                   .chats = {{"professional tone", {200, chat_answer("Dear colleague,")}}},
                   .events = {{"paste_text", "Dear colleague,"}},
                   .notifications = {note("Command Complete", "Dear colleague,")}, .chat_requests = 1},
        SpokenCase{.name = "SpokenSummaryGoesToTheClipboard", .transcript = "Summary please", .selection = "long text",
                   .chats = {{"Summarize the following", {200, chat_answer("Short.")}}},
                   .events = {{"set_clipboard", "Short."}},
                   .notifications = {note("Ready", "Copied to clipboard. Paste where you want it.")}, .chat_requests = 1},
        SpokenCase{.name = "FailedPresetShowsTheBodyWithoutSound", .transcript = "casual", .selection = "Dear Sir",
                   .chats = {{"casual, friendly", SERVER_ERROR}}, .notifications = {note("Error", SERVER_ERROR.body)},
                   .chat_requests = 1},
        SpokenCase{.name = "FailedPresetWithEmptyBody", .transcript = "casual", .selection = "Dear Sir",
                   .chats = {{"casual, friendly", {503, ""}}}, .notifications = {note("Error", "Command failed")},
                   .chat_requests = 1},
        SpokenCase{.name = "NothingUnderstood", .transcript = "", .selection = "text",
                   .notifications = {note("Command Failed", "Could not understand voice command")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Follows one question from the spoken words to the search request: "What's" and the question mark
// are dropped, which leaves "the tallest mountain in Norway" for both the request and the log.
TEST_F(CommandTest, SearchSendsTheCleanedQueryWithTheGoogleKeyOnlyInTheHeader) {
    set_transcript("What's the tallest mountain in Norway?");
    server.reply("POST", SEARCH_PATH, {200, search_answer("Galdhøpiggen.")});
    const std::string output = speak_command("");
    const auto searches = requests_to(SEARCH_PATH);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].headers.at("x-goog-api-key"), GOOGLE_KEY);
    // An empty query string shows that the key is not also sent in the URL, where it could end up
    // in logs along the way.
    EXPECT_TRUE(searches[0].query.empty());
    // The Groq key belongs to another service, so no bearer header may go along with a search.
    EXPECT_EQ(searches[0].headers.count("authorization"), 0u);
    const auto body = nlohmann::json::parse(searches[0].body);
    // The quotation marks are part of the text looked for, so a leftover "What's" or question mark
    // inside them would make this fail.
    EXPECT_NE(body.at("contents").at(0).at("parts").at(0).at("text").get<std::string>().find(
                  "\"the tallest mountain in Norway\""),
              std::string::npos);
    EXPECT_EQ(output.find(GOOGLE_KEY), std::string::npos) << "the key must never reach the log";
    EXPECT_NE(output.find("[Debug] Web search query: 'the tallest mountain in Norway'"), std::string::npos);
}

// The selected text travels as the user message, while the spoken intent and the stored style
// rules go into the system prompt.
TEST_F(CommandTest, SpokenReplySendsTheIntentAndTheStyleRules) {
    set_transcript("Reply to this saying I am busy.");
    preferences->set_style_rules("Sign with Ann.");
    speak_command("Can we meet at noon?");
    const auto sent = chats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].user_message, "Can we meet at noon?");
    EXPECT_NE(sent[0].system_prompt.find("The user's intent is to saying I am busy. You MUST"), std::string::npos);
    EXPECT_NE(sent[0].system_prompt.find("Style rules (always follow): Sign with Ann."), std::string::npos);
}

// The counterpart of the UndoNeedsNoSelection row: the same word is spoken, but with a terminal as
// the focused window no undo event may be posted, and the one notification must say so instead of
// reporting success.
TEST_F(CommandTest, UndoInATerminalSendsNothingAndSaysSo) {
    set_transcript("undo");
    focused_window = "kitty";
    speak_command("");
    EXPECT_TRUE(posted_events().empty());
    const auto shown = notifier->all();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].subtitle, "Undo Not Sent");
}

// Undo, paste and search work without selected text, so they must finish even though the selection
// is not delivered while they run.
TEST_F(CommandTest, ActionsWithoutSelectionNeverWaitForTheCapture) {
    for (const std::string transcript : {"undo", "paste it", "search the news"}) {
        set_transcript(transcript);
        // Only the search transcript uses this reply; the other two finish without a request to
        // the search path.
        server.reply("POST", SEARCH_PATH, {200, search_answer("News.")});
        SelectionCapture never_delivered;
        const auto jobs = pipeline();
        // The job runs on another thread because one that did wait for the selection would
        // otherwise block the test itself.
        auto run = std::async(std::launch::async, [&] {
            capture_stdout([&] {
                jobs->_process_command_async(worker_context(), AudioClip(16000, 0.01f), never_delivered.pending());
            });
        });
        // EXPECT lets the test go on after a failure, which matters here. Returning early would
        // destroy the future from std::async, whose destructor waits for the job, and the job
        // would still be waiting for the selection.
        EXPECT_EQ(run.wait_for(10s), std::future_status::ready) << transcript << " waited for the selection";
        // Delivering an empty selection releases a job that is waiting after all, so the wait that
        // follows can end.
        never_delivered.deliver("");
        run.wait();
    }
}

// The opposite of the test above: a preset rewrites the selected text, so the job must hold back
// until the selection arrives and then send exactly that text.
TEST_F(CommandTest, APresetWaitsForTheSelectionCapturedLater) {
    set_transcript("fix the grammar");
    answer_chat("Fix the grammar", {200, chat_answer("I went home.")});
    SelectionCapture capture;
    const auto jobs = pipeline();
    auto run = std::async(std::launch::async, [&] {
        capture_stdout(
            [&] { jobs->_process_command_async(worker_context(), AudioClip(16000, 0.01f), capture.pending()); });
    });
    // Waiting for the transcription request first gives the next check its meaning. The job is
    // known to have started and sent its audio, so a time-out then points to the selection and not
    // to a slow thread start.
    ASSERT_TRUE(server_saw_transcription_within(10s));
    EXPECT_EQ(run.wait_for(200ms), std::future_status::timeout) << "the preset ran before the selection came";
    capture.deliver("me go home");
    // The job has to end before the chats are read, or the list could still be empty.
    run.wait();
    const auto sent = chats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].user_message, "me go home");
}

// No HTTP reply arrives at all here, unlike the rows with an error status, so there is no body to
// show and the notification has to describe the failed connection.
TEST_F(CommandTest, ATransportFailureEndsInAnErrorNotification) {
    RefusingPort refused;
    // Only the Groq address is changed, and in a copy, so the fixture's own settings stay as they
    // were. The transcription is the first request of a command and already fails.
    ServiceSettings unreachable = service_settings;
    unreachable.groq_api_url = refused.base_url();
    const auto jobs = pipeline(unreachable);
    capture_stdout([&] { jobs->_process_command_async(worker_context(), AudioClip(16000, 0.01f), PendingSelection("x")); });
    const auto shown = notifier->all();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].subtitle, "Error");
    // The message must name the host that could not be reached, so that the user can tell what
    // failed.
    EXPECT_NE(shown[0].message.find("127.0.0.1"), std::string::npos) << shown[0].message;
    EXPECT_TRUE(posted_events().empty());
}

// ---- speech ----

TEST_F(CommandTest, SpeakBackReadsTheResultOnlyWithTheSettingAndAGoogleKey) {
    // One row per combination under test, with the number of speech requests it should cause and
    // the log text giving the two flags. The first two rows show that neither the setting nor the
    // key is enough alone.
    struct Row {
        bool setting;
        bool google_key;
        std::size_t syntheses;
        const char* log;
    };
    for (const Row row : {Row{false, true, 0, "tts_enabled=False, has_key=True"},
                          Row{true, false, 0, "tts_enabled=True, has_key=False"},
                          Row{true, true, 1, "tts_enabled=True, has_key=True"}}) {
        RecordingHttpServer fresh;  // a server per row, so each counts its own requests
        ServiceSettings row_settings = service_settings;
        // Chats stay on the fixture's server and only speech goes to the row's own one, so every
        // request counted there is a speech request.
        row_settings.groq_api_url = server.base_url();
        row_settings.tts_api_url = fresh.base_url();
        fresh.reply("POST", TTS_PATH, {200, nlohmann::json{{"audioContent", SPEECH_BASE64}}.dump()});
        preferences->set_tts_enabled(row.setting);
        set_keys(GROQ_KEY, row.google_key ? std::optional<std::string>(GOOGLE_KEY) : std::nullopt);
        answer_chat("Fix the grammar", {200, chat_answer("Fixed text.")});
        const auto jobs = pipeline(row_settings);
        // Calling the preset job directly leaves out recording and transcription; speak-back
        // depends only on the job's result, here "Fixed text.".
        const std::string output = capture_stdout([&] { jobs->_run_preset_async(worker_context(), "fix me", "grammar"); });
        EXPECT_NE(output.find(std::string("[TTS] _maybe_speak called: ") + row.log), std::string::npos) << output;
        if (row.syntheses > 0) {
            // The speech may still be running on its own thread when the job returns, so the
            // request is read only after the log has its entry. Just the last row speaks, so one
            // entry is enough to wait for.
            ASSERT_TRUE(speech_log->wait_for(1));
            const auto sent = fresh.requests();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(nlohmann::json::parse(sent[0].body).at("input").at("text"), "Fixed text.");
            EXPECT_EQ(sent[0].headers.at("x-goog-api-key"), GOOGLE_KEY);
        } else {
            std::this_thread::sleep_for(100ms);  // a speech thread would have sent by now
            EXPECT_TRUE(fresh.requests().empty());
        }
    }
}

// Asking for reading aloud is a command of its own and does not depend on the speak-back setting.
// The text spoken is the selection as it stands, with no chat reply in between.
TEST_F(CommandTest, SpokenReadAloudSpeaksTheSelectionWithSpeakBackOff) {
    set_transcript("please read this aloud");
    speak_command("Guten Morgen");
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("Read Aloud", "Speaking selected text...")}));
    // Once the speech is logged, the request, the played sound and the removal of the file can all
    // be checked.
    ASSERT_TRUE(speech_log->wait_for(1));
    const auto sent = requests_to(TTS_PATH);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body).at("input").at("text"), "Guten Morgen");
    ASSERT_EQ(system->sounds().size(), 1u);
    // The sound list records the path that was played. The path outlives the file, so the test can
    // look at its extension and then confirm that nothing is left on disk.
    EXPECT_EQ(std::filesystem::path(system->sounds()[0]).extension(), ".mp3");
    EXPECT_FALSE(std::filesystem::exists(system->sounds()[0])) << "the temporary file outlived the speech";
}

// The first notification is sent before the outcome is known and the second only after the
// synthesis has failed, so the test waits for two. The second has a fixed text and does not show
// the reply body, unlike a failed chat.
TEST_F(CommandTest, AReadAloudWhoseSynthesisFailsTellsTheUser) {
    server.reply("POST", TTS_PATH, {403, R"({"error":"API key not valid"})"});
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_read_aloud(worker_context(), "Hello"); });
    ASSERT_TRUE(notifier->wait_for(2));
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("Read Aloud", "Speaking selected text..."),
                                                           note("Read Aloud Failed", "The text could not be read aloud")}));
}

// ---- friendly mode ----

struct FriendlyCase {
    const char* name;
    std::string transcript;
    // Empty only in the NoTranscript row, which expects a notification and no paste, so it
    // supplies no reply for either chat.
    std::optional<CannedReply> cleanup;
    std::optional<CannedReply> rewrite;
    // The text that should be pasted: the rewrite if it is usable, else the cleaned text, else the
    // raw transcript.
    std::vector<Posted> events;
    std::vector<Notification> notifications;
};

class FriendlyMode : public CommandTest, public ::testing::WithParamInterface<FriendlyCase> {};

// Checks that a dictation is not lost when a later step fails. For "send it now" the cleanup reply
// is not JSON and the rewrite returns status 500, so the transcript itself is pasted. A fallback
// is pasted without a notification; only a successful rewrite is announced.
TEST_P(FriendlyMode, PastesTheRewriteOrWhatItHas) {
    const auto& c = GetParam();
    set_transcript(c.transcript);
    // Cleanup and rewrite are both chat requests, so words from their prompts decide which reply
    // each one gets.
    if (c.cleanup) answer_chat("transcription cleanup tool", *c.cleanup);
    if (c.rewrite) answer_chat("You are a helpful assistant", *c.rewrite);
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_process_friendly_async(worker_context(), AudioClip(16000, 0.01f)); });
    const auto posted = posted_events();
    EXPECT_EQ(as_posted(posted), c.events);
    // The mode follows the job and not the result: a pasted fallback is recorded as friendly too,
    // although it holds no rewrite.
    for (const auto& event : posted) EXPECT_EQ(event.history_mode, history_mode::FRIENDLY);
    EXPECT_EQ(notifier->all(), c.notifications);
}

// Three rows break the rewrite in different ways: an error status, a successful status with a body
// that is not JSON, and a well-formed but empty answer. All must end in the same paste of the
// cleaned text. The rows are filled by position, so a new member of FriendlyCase belongs at its
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FriendlyMode,
    ::testing::Values(
        FriendlyCase{"RewriteIsPasted", "send the report now", CannedReply{200, chat_answer("Send the report now.")},
                     CannedReply{200, chat_answer("Could you send the report when you can?")},
                     {{"paste_text", "Could you send the report when you can?"}},
                     {note("Friendly Mode", "Could you send the report when you can?")}},
        FriendlyCase{"FailedRewritePastesTheCleanedText", "send it", CannedReply{200, chat_answer("Send it.")},
                     SERVER_ERROR, {{"paste_text", "Send it."}}, {}},
        FriendlyCase{"UnreadableRewritePastesTheCleanedText", "send it", CannedReply{200, chat_answer("Send it.")},
                     CannedReply{200, "<html>gateway</html>", "text/html"}, {{"paste_text", "Send it."}}, {}},
        FriendlyCase{"EmptyRewritePastesTheCleanedText", "send it", CannedReply{200, chat_answer("Send it.")},
                     CannedReply{200, chat_answer("")}, {{"paste_text", "Send it."}}, {}},
        FriendlyCase{"UnreadableCleanupKeepsTheTranscript", "send it now", CannedReply{200, "not json"},
                     CannedReply{500, "down"}, {{"paste_text", "send it now"}}, {}},
        FriendlyCase{"NoTranscript", "", std::nullopt, std::nullopt, {},
                     {note("Transcription Failed", "Could not transcribe audio")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Cleanup is the first chat and rewrite the second. The capital letter and the full stop in the
// second message prove that it carries the cleaned text and not the transcript.
TEST_F(CommandTest, FriendlyModeRewritesTheCleanedTextWithItsInstruction) {
    set_transcript("send the report now");
    answer_chat("transcription cleanup tool", {200, chat_answer("Send the report now.")});
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_process_friendly_async(worker_context(), AudioClip(16000, 0.01f)); });
    const auto sent = chats();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].user_message, "Send the report now.");
    EXPECT_NE(sent[1].system_prompt.find(std::string("wants you to: ") + std::string(FRIENDLY_INSTRUCTION)),
              std::string::npos);
}

TEST_F(CommandTest, ARewriteThatNeverAnswersStillPastesTheDictation) {
    // The shorter limit has to be set before pipeline() builds the jobs from these settings, and
    // it keeps the test short.
    service_settings.groq_timeout = 1s;
    set_transcript("we ship friday");
    answer_chat("transcription cleanup tool", {200, chat_answer("We ship Friday.")});
    // Both chats arrive at this handler. It answers the cleanup at once and holds back only the
    // rewrite, recognised by its prompt, for 2.5 seconds against a limit of one second.
    server.reply_with("POST", CHAT_PATH, [](const RecordedRequest& request) {
        const ChatSeen chat = chat_of(request);
        if (chat.system_prompt.find("You are a helpful assistant") != std::string::npos) {
            std::this_thread::sleep_for(2500ms);  // longer than the time-out
        }
        return CannedReply{200, chat_answer("We ship Friday.")};
    });
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_process_friendly_async(worker_context(), AudioClip(16000, 0.01f)); });
    EXPECT_EQ(as_posted(posted_events()), (std::vector<Posted>{{"paste_text", "We ship Friday."}}));
    // The delayed reply has the same text as the cleanup, so the paste alone cannot tell which was
    // used. The missing notification does, because a rewrite that arrived in time would have been
    // announced.
    EXPECT_TRUE(notifier->all().empty());
}

// ---- the menu's jobs ----

TEST_F(CommandTest, MenuPresetsReplaceTheSelectionEvenForASummary) {
    // From the menu a summary replaces the selection, whereas the spoken summary goes to the
    // clipboard. The two jobs run one after the other, which fixes the order of events and
    // notifications.
    answer_chat("Summarize the following", {200, chat_answer("Short.")});
    answer_chat("Fix the grammar", {200, chat_answer("I went.")});
    const auto jobs = pipeline();
    capture_stdout([&] {
        jobs->_run_preset_async(worker_context(), "long text", "summarize");
        jobs->_run_preset_async(worker_context(), "me go", "grammar");
    });
    EXPECT_EQ(as_posted(posted_events()), (std::vector<Posted>{{"paste_text", "Short."}, {"paste_text", "I went."}}));
    // The subtitle names the preset with a capital first letter, so "summarize" is shown as
    // "Applied: Summarize".
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("Applied: Summarize", "Short."), note("Applied: Grammar", "I went.")}));
    EXPECT_TRUE(system->sounds().empty());
}

// The spoken reply plays Purr and passes on an intent; the menu has no spoken words, so it does
// neither, but it posts the same clipboard event and notification.
TEST_F(CommandTest, MenuReplyHasNoIntentAndNoSound) {
    answer_chat("Draft a response", {200, chat_answer("Thanks!")});
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_run_respond_async(worker_context(), "Great work today."); });
    EXPECT_EQ(as_posted(posted_events()), (std::vector<Posted>{{"set_clipboard", "Thanks!"}}));
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("Response Ready", "Copied to clipboard. Paste where you want it.")}));
    EXPECT_TRUE(system->sounds().empty());
    const auto sent = chats();
    ASSERT_EQ(sent.size(), 1u);
    // With no intent given, the whole sentence about it must be missing from the prompt, not
    // merely end in an empty phrase.
    EXPECT_EQ(sent[0].system_prompt.find("intent"), std::string::npos);
}

// Covers three error texts in turn: the reply body, the fixed text for an empty body, and the
// message for a preset name that does not exist. Two chats for three jobs confirm that the last
// one was stopped before any request.
TEST_F(CommandTest, MenuErrorsShowTheBodyOrCommandFailed) {
    answer_chat("Draft a response", SERVER_ERROR);
    answer_chat("Fix the grammar", {502, ""});
    const auto jobs = pipeline();
    capture_stdout([&] {
        jobs->_run_respond_async(worker_context(), "Hi");
        jobs->_run_preset_async(worker_context(), "Hi", "grammar");
        jobs->_run_preset_async(worker_context(), "Hi", "Expand");  // not a preset: refused without a request
    });
    EXPECT_TRUE(posted_events().empty());
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("Error", SERVER_ERROR.body), note("Error", "Command failed"),
                                                           note("Error", "Unknown preset: Expand")}));
    EXPECT_EQ(chats().size(), 2u);
}

// No replies are set up because a selection without a video must be refused locally. The final
// check looks at all requests, so neither a chat nor any other call may have been made.
TEST_F(CommandTest, MenuVideoSummaryFailurePlaysBasso) {
    const auto jobs = pipeline();
    capture_stdout([&] { jobs->_run_youtube_summary_async(worker_context(), "no video here"); });
    EXPECT_EQ(notifier->all(), (std::vector<Notification>{note("YouTube Error", "Invalid YouTube URL")}));
    EXPECT_EQ(system->sounds(), (std::vector<std::string>{"system:Basso"}));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillory::test
