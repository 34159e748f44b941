/*
 * Checks what the Groq operations send over HTTP and how they turn the reply into a ServiceResult
 * or an exception. A test first sets a canned reply on the fixture's server, and changes the
 * settings if it needs to, then calls an operation through groq(), and last reads the recorded
 * requests. HTTP error statuses, refused presets and cut answers come back inside the result,
 * while unreadable replies and failed connections throw. The chat operations share one table of
 * cases, which runs through two tests: a complete answer and a cut one.
 */
#include "service_fixture.h"

#include "core/services/groq_chat.h"

#include <gmock/gmock.h>

#include <functional>
#include <vector>

namespace quillory::test {
namespace {

using ::testing::HasSubstr;

// The clean-up cases compare this text as part of the whole request body, so a changed space or
// line break fails them. The three escaped bytes are the UTF-8 form of a long dash; the space
// after them also ends the hex escape, which would otherwise swallow following hex digits.
const std::string CLEANUP_PROMPT =
    "You are a transcription cleanup tool. Fix ONLY punctuation and capitalization.\n"
    "\n"
    "STRICT RULES:\n"
    "- Keep EVERY word the user said \xE2\x80\x94 do NOT remove, shorten, summarize, or rephrase\n"
    "- Do NOT cut off or truncate sentences \xE2\x80\x94 output the COMPLETE text\n"
    "- Do NOT answer questions or respond to the content\n"
    "- Do NOT add words, commentary, or sign-offs\n"
    "- The input is dictated speech \xE2\x80\x94 preserve the speaker's exact wording\n"
    "- Only add periods, commas, question marks, capitalization\n"
    "- Output ONLY the corrected text, nothing else";

// Fixed start and end of the reply prompt; the optional intent and style rules go between them.
// Both are std::string so that the cases can join them to literals with +.
const std::string RESPOND_FIRST = "Draft a response to the following message.";
const std::string RESPOND_LAST =
    "Match the tone and length appropriate for the platform (e.g. short for social media "
    "comments, longer for emails). Return only the response, nothing else.";

// Not a playable clip but bytes that are easy to damage: a zero would end a C string, 0xFF is not
// valid UTF-8, and a line break with two dashes looks like the start of a multipart boundary.
const std::vector<std::uint8_t> WAV = {'R', 'I', 'F', 'F', 0x00, 0xFF, '\r', '\n', '-', '-', 0x7F};

// ---- transcription ----

TEST_F(ServiceTest, TranscriptionUploadsTheClipAsAMultipartForm) {
    server.reply("POST", "/openai/v1/audio/transcriptions",
                 {200, R"({"text":" Hello there.","x_groq":{"id":"req_1"}})"});

    const ServiceResult result = groq().transcribe_with_groq(WAV, "gsk_test");

    // The leading space survives: a transcript is handed on as the service wrote it, and trimming
    // is left to later steps.
    EXPECT_EQ(result.text, " Hello there.");
    EXPECT_FALSE(result.error.has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/openai/v1/audio/transcriptions");
    EXPECT_TRUE(request.query.empty());
    EXPECT_EQ(request.headers.at("authorization"), "Bearer gsk_test");
    EXPECT_THAT(request.headers.at("content-type"), HasSubstr("multipart/form-data; boundary="));

    // Indexed by name so that the test does not depend on the order of the parts in the form.
    std::map<std::string, RecordedPart> parts;
    for (const auto& part : request.parts) {
        parts[part.name] = part;
    }
    // Counted on the recorded list, not on the map, where two parts of the same name would
    // collapse into one and hide a duplicate.
    ASSERT_EQ(request.parts.size(), 3u);
    EXPECT_EQ(parts.at("model").content, "whisper-large-v3");
    // An empty filename marks a plain form field; only the clip is sent as a file.
    EXPECT_EQ(parts.at("model").filename, "");
    EXPECT_EQ(parts.at("response_format").content, "json");
    EXPECT_EQ(parts.at("file").filename, "audio.wav");
    EXPECT_EQ(parts.at("file").content_type, "audio/wav");
    // Built from the iterator range, so the zero byte inside the clip does not cut the expected
    // text short.
    EXPECT_EQ(parts.at("file").content, std::string(WAV.begin(), WAV.end()));
    EXPECT_EQ(parts.count("language"), 0u);
}

// An empty language counts as none: the first call sends "es", the second leaves the part out
// instead of sending it empty. The second call also shows that a model passed as an argument is
// the one sent.
TEST_F(ServiceTest, TranscriptionSendsALanguageOnlyWhenOneIsGiven) {
    server.reply("POST", "/openai/v1/audio/transcriptions", {200, R"({"text":"hola"})"});
    groq().transcribe_with_groq(WAV, "k", std::nullopt, std::string("es"));
    groq().transcribe_with_groq(WAV, "k", std::string("whisper-large-v3-turbo"), std::string(""));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto part = part_content;
    EXPECT_EQ(part(requests[0], "language"), "es");
    EXPECT_EQ(part(requests[1], "language"), std::nullopt);
    EXPECT_EQ(part(requests[1], "model"), "whisper-large-v3-turbo");
}

// No model argument is passed here, so the configured one replaces the default whisper-large-v3.
TEST_F(ServiceTest, TranscriptionModelComesFromTheOverrideWhenSet) {
    settings.models.transcription = "whisper-large-v3-turbo";
    server.reply("POST", "/openai/v1/audio/transcriptions", {200, R"({"text":"x"})"});
    groq().transcribe_with_groq(WAV, "k");
    EXPECT_EQ(part_content(server.requests().at(0), "model"), "whisper-large-v3-turbo");
}

// One reply and the result it must give. In the three optional fields an empty value means that
// the member must be absent, which differs from an empty string.
struct TranscriptionReplyCase {
    const char* name;
    int status;
    const char* body;
    std::optional<std::string> text;
    std::optional<std::string> error;
    // Set only for HTTP error statuses; a 200 reply leaves the result's status empty even when its
    // body carries an error.
    std::optional<int> error_status;
};

class TranscriptionReplies : public ServiceTest,
                             public ::testing::WithParamInterface<TranscriptionReplyCase> {};

TEST_P(TranscriptionReplies, AreReadAsWritten) {
    const auto& c = GetParam();
    server.reply("POST", "/openai/v1/audio/transcriptions", {c.status, c.body});
    const ServiceResult result = groq().transcribe_with_groq(WAV, "k");
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.status, c.error_status);
    EXPECT_FALSE(result.result.has_value());
}

// Serves both as the reply body and as the expected error, because an error status hands over the
// body unparsed.
const char* const RATE_LIMITED =
    R"({"error":{"message":"Rate limit reached","type":"tokens","code":"rate_limit_exceeded"}})";

// Text and error are read independently, so a 200 reply may give both or neither, and valid JSON
// that is not an object gives neither without throwing. For 429 and 503 the whole body becomes the
// error, down to the trailing line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptionReplies,
    ::testing::Values(
        TranscriptionReplyCase{"EmptyTextIsPresent", 200, R"({"text":""})", "", {}, {}},
        TranscriptionReplyCase{"NoTextMember", 200, R"({"x_groq":{}})", {}, {}, {}},
        TranscriptionReplyCase{"TextAndError", 200, R"({"text":"a","error":"partial"})", "a",
                               "partial", {}},
        TranscriptionReplyCase{"NotAnObject", 200, "[1,2]", {}, {}, {}},
        TranscriptionReplyCase{"RateLimited", 429, RATE_LIMITED, {}, RATE_LIMITED, 429},
        TranscriptionReplyCase{"ServerErrorPlainText", 503, "upstream down\n", {},
                               "upstream down\n", 503}),
    CaseName());

// With a 200 status the body must be JSON, otherwise the call throws. The same kind of plain text
// under a 503 is not parsed and simply becomes the error.
TEST_F(ServiceTest, TranscriptionReplyThatIsNotJsonRaises) {
    server.reply("POST", "/openai/v1/audio/transcriptions", {200, "<html>oops</html>", "text/html"});
    EXPECT_THROW(groq().transcribe_with_groq(WAV, "k"), MalformedReplyError);
}

// A reply whose arrays nest without end: reading the `error` member out of it would walk
// one stack frame per level. Past the nesting cap it is malformed, whatever member holds it;
// within the cap it is read as usual.
TEST_F(ServiceTest, TranscriptionReplyNestedPastTheCapRaisesAndWithinItIsRead) {
    // The two depths leave the exact cap open: 63 arrays inside the reply's object make 64 levels
    // and must pass, 200,000 must not.
    const std::size_t depth = 200'000;
    server.reply("POST", "/openai/v1/audio/transcriptions",
                 {200, "{\"text\": \"a\", \"error\": " + std::string(depth, '[') + std::string(depth, ']') + "}"});
    EXPECT_THROW(groq().transcribe_with_groq(WAV, "k"), MalformedReplyError);

    server.reply("POST", "/openai/v1/audio/transcriptions",
                 {200, "{\"text\": \"a\", \"error\": " + std::string(63, '[') + std::string(63, ']') + "}"});
    const ServiceResult within = groq().transcribe_with_groq(WAV, "k");
    EXPECT_EQ(within.text, "a");
    // An error member that is not a string comes back as its JSON text, here the brackets
    // themselves.
    EXPECT_EQ(within.error, std::string(63, '[') + std::string(63, ']'));
}

// ---- the chat operations, request by request ----

struct ChatCase {
    // Returned by PrintTo as the case's description in test output.
    const char* name;
    // Makes the call under test. It must pass the key "gsk_key", since the shared test expects
    // exactly that in the authorization header.
    std::function<ServiceResult(const GroqDirect&)> call;
    std::string model;
    std::string system_prompt;
    // The message as sent, which for clean-up is the dictation after the fillers are removed, not
    // the argument of the call.
    std::string user_message;
    // Kept as text because the body is compared as text: 0.1 must appear with just these digits,
    // not as a longer rendering of the double.
    std::string temperature;
    int max_tokens;
    // Points to the ServiceResult member that carries this operation's answer, so one test body
    // can serve operations that fill text, translated_text or result.
    std::optional<std::string> ServiceResult::*success_member;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChatCase& c, std::ostream* os) {
    *os << c.name;
}

class ChatRequests : public ServiceTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatRequests, SendExactlyTheWrittenRequest) {
    const auto& c = GetParam();
    server.reply("POST", "/openai/v1/chat/completions", {200, chat_reply("the answer")});

    const ServiceResult result = c.call(groq());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/openai/v1/chat/completions");
    EXPECT_TRUE(requests[0].query.empty());
    // Whole maps are compared, so an additional header that meaningful_headers lets through fails
    // the test just as a missing one does.
    EXPECT_EQ(meaningful_headers(requests[0]),
              (std::map<std::string, std::string>{{"accept", "*/*"},
                                                  {"authorization", "Bearer gsk_key"},
                                                  {"content-type", "application/json"}}));
    // The entire body is compared, not single members, so member order, escaping and number format
    // are part of what is checked.
    EXPECT_EQ(requests[0].body, expected_chat_body(c.model, c.system_prompt, c.user_message,
                                                   c.temperature, c.max_tokens));
    // The dot binds tighter than the pointer-to-member operator, so c.success_member is read first
    // and then applied to the result.
    EXPECT_EQ(result.*c.success_member, "the answer");
    EXPECT_FALSE(result.error.has_value());
}

// An answer the model stopped at its output limit is never given as the operation's
// answer: clean-up gives back what it sent (the transcript without fillers), every other
// operation gives no answer, and `error` says the answer was cut.
TEST_P(ChatRequests, ACutAnswerIsNeverTheResult) {
    const auto& c = GetParam();
    // Two raw literals joined into one JSON text: the first stops inside the content string, and
    // the second begins with the quote that closes it. The finish_reason "length" is what marks
    // the answer as cut.
    const std::string cut_reply =
        R"({"id":"chatcmpl-1","choices":[{"index":0,"message":{"role":"assistant","content":"The first half of)"
        R"("},"finish_reason":"length"}]})";
    server.reply("POST", "/openai/v1/chat/completions", {200, cut_reply});

    const ServiceResult result = c.call(groq());

    EXPECT_EQ(result.error, std::optional<std::string>(CHAT_ANSWER_CUT));
    // The HTTP exchange itself succeeded with 200, so a cut answer sets an error but no status.
    EXPECT_FALSE(result.status.has_value());
    // Comparing member pointers singles out the clean-up cases. For "um uh" the text handed back
    // is empty but still present, unlike the absent answer of the other operations.
    if (c.success_member == &ServiceResult::text) {
        EXPECT_EQ(result.text, c.user_message);
    } else {
        // The parentheses are required: without them has_value() would be applied to the member
        // pointer instead of the selected optional.
        EXPECT_FALSE((result.*c.success_member).has_value());
    }
}

// Models expected when no override is set: the fast one for clean-up, custom actions and presets,
// the large one for translation and replies.
const std::string FAST = "llama-3.1-8b-instant";
const std::string LARGE = "llama-3.3-70b-versatile";

// The length check looks at the dictation before fillers are removed: "Um." and "um uh" have three
// and five characters, so both are sent, although only "." and an empty message remain.
INSTANTIATE_TEST_SUITE_P(
    Operations, ChatRequests,
    ::testing::Values(
        ChatCase{"Cleanup",
                 [](const GroqDirect& g) {
                     return g.cleanup_with_groq("Um, so I mean we should, like, go", "gsk_key");
                 },
                 FAST, CLEANUP_PROMPT, ", so we should, go", "0.1", 500, &ServiceResult::text},
        ChatCase{"CleanupOfALoneFullStop",
                 [](const GroqDirect& g) { return g.cleanup_with_groq("Um.", "gsk_key", "code"); },
                 FAST, CLEANUP_PROMPT, ".", "0.1", 500, &ServiceResult::text},
        ChatCase{"CleanupOfOnlyFillers",
                 [](const GroqDirect& g) { return g.cleanup_with_groq("um uh", "gsk_key"); },
                 FAST, CLEANUP_PROMPT, "", "0.1", 500, &ServiceResult::text},
        ChatCase{"Translation",
                 [](const GroqDirect& g) {
                     // The quotes and the trailing line break must reach the model as they are:
                     // translation neither trims its input nor removes fillers, and the JSON body
                     // has to escape both characters.
                     return g.translate_with_groq("Good \"morning\"\n", "Spanish", "gsk_key");
                 },
                 LARGE,
                 "You are a translation tool. Translate the user's text to Spanish. IMPORTANT: "
                 "Do NOT interpret, answer, or respond to the text. Do NOT add commentary. Treat "
                 "the input as raw text to be translated word-for-word. Return ONLY the "
                 "translated text, nothing else.",
                 "Good \"morning\"\n", "0.3", 2000, &ServiceResult::translated_text},
        ChatCase{"ReplyWithoutContextOrRules",
                 [](const GroqDirect& g) { return g.respond_with_groq("Lunch?", "", "", "gsk_key"); },
                 LARGE, RESPOND_FIRST + " " + RESPOND_LAST, "Lunch?", "0.5", 2000,
                 &ServiceResult::result},
        ChatCase{"ReplyWithContext",
                 [](const GroqDirect& g) {
                     // The prompt adds its own full stop after the intent, so "decline politely"
                     // is passed without one.
                     return g.respond_with_groq("Lunch?", "decline politely", "", "gsk_key");
                 },
                 LARGE,
                 RESPOND_FIRST +
                     " IMPORTANT: The user's intent is to decline politely. You MUST follow this "
                     "direction \xE2\x80\x94 do not deviate or add your own stance. " +
                     RESPOND_LAST,
                 "Lunch?", "0.5", 2000, &ServiceResult::result},
        ChatCase{"ReplyWithContextAndRules",
                 [](const GroqDirect& g) {
                     // The intent comes before the style rules. Unlike the intent, the rules get
                     // no added full stop, as the case with rules only shows: "Be brief" runs
                     // straight into the closing sentence.
                     return g.respond_with_groq("Lunch?", "accept", "No emojis.", "gsk_key");
                 },
                 LARGE,
                 RESPOND_FIRST +
                     " IMPORTANT: The user's intent is to accept. You MUST follow this "
                     "direction \xE2\x80\x94 do not deviate or add your own stance. Style rules "
                     "(always follow): No emojis. " +
                     RESPOND_LAST,
                 "Lunch?", "0.5", 2000, &ServiceResult::result},
        ChatCase{"ReplyWithRulesOnly",
                 [](const GroqDirect& g) { return g.respond_with_groq("Hi", "", "Be brief", "gsk_key"); },
                 LARGE, RESPOND_FIRST + " Style rules (always follow): Be brief " + RESPOND_LAST,
                 "Hi", "0.5", 2000, &ServiceResult::result},
        ChatCase{"CustomAction",
                 [](const GroqDirect& g) {
                     // The prompt puts a full stop after the instruction, so one that already ends
                     // with a full stop gives two, as in "friendlier..".
                     return g.ai_action_with_groq("hey you", "Make it friendlier.", "gsk_key");
                 },
                 FAST,
                 "You are a helpful assistant. The user has selected some text and wants you "
                 "to: Make it friendlier.. Apply the requested transformation and return only "
                 "the result.",
                 "hey you", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetGrammar",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("i has", "grammar", "gsk_key"); },
                 FAST,
                 "Fix the grammar and spelling in the following text. Keep the original tone "
                 "and meaning. Return only the corrected text.",
                 "i has", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetProfessional",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("t", "professional", "gsk_key"); },
                 FAST,
                 "Rewrite the following text in a professional tone suitable for business "
                 "communication. Return only the rewritten text.",
                 "t", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetCasual",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("t", "casual", "gsk_key"); },
                 FAST,
                 "Rewrite the following text in a casual, friendly tone. Return only the "
                 "rewritten text.",
                 "t", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetSummarize",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("t", "summarize", "gsk_key"); },
                 FAST,
                 "Summarize the following text concisely while keeping the key points. Return "
                 "only the summary.",
                 "t", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetExpand",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("t", "expand", "gsk_key"); },
                 FAST,
                 "Expand on the following text with more detail and explanation. Return only "
                 "the expanded text.",
                 "t", "0.5", 2000, &ServiceResult::result},
        ChatCase{"PresetRespond",
                 [](const GroqDirect& g) { return g.ai_preset_with_groq("t", "respond", "gsk_key"); },
                 FAST,
                 "Draft a thoughtful response to the following message. Return only the "
                 "response.",
                 "t", "0.5", 2000, &ServiceResult::result}),
    CaseName());

// Each setting replaces one default: clean-up takes the fast model and translation the large one,
// so a swap of the two would show here.
TEST_F(ServiceTest, ChatModelsComeFromTheOverridesWhenSet) {
    settings.models.fast_chat = "openai/gpt-oss-20b";
    settings.models.large_chat = "openai/gpt-oss-120b";
    server.reply("POST", "/openai/v1/chat/completions", {200, chat_reply("x")});
    groq().cleanup_with_groq("hello world", "k");
    groq().translate_with_groq("hello", "German", "k");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The opening brace in the pattern also fixes the model as the first member of the body.
    EXPECT_THAT(requests[0].body, HasSubstr(R"({"model":"openai/gpt-oss-20b",)"));
    EXPECT_THAT(requests[1].body, HasSubstr(R"({"model":"openai/gpt-oss-120b",)"));
}

// ---- replies ----

// A long dictation's clean-up has room for its whole text: the output limit grows with the
// message, from the written 500 tokens for short ones.
TEST_F(ServiceTest, CleanupOutputLimitGrowsWithTheDictation) {
    struct Case {
        std::string text;
        int max_tokens;
    };
    // The expected limits fit half the text's length plus 64, held between 500 and 8000: 1000
    // letters give 564 and 3000 give 1564, while 26 would give 77 and is raised to 500, and 40000
    // would give 20064 and is lowered to 8000.
    const std::vector<Case> cases{
        {"A short note for the team.", 500},
        {std::string(1000, 'a'), 564},
        {std::string(3000, 'b'), 1564},
        {std::string(40000, 'c'), 8000},
    };
    server.reply("POST", "/openai/v1/chat/completions", {200, chat_reply("cleaned")});
    for (const auto& c : cases) {
        // The server keeps the requests of earlier rounds, so each round checks that exactly one
        // was added and then looks at the last.
        const std::size_t before = server.requests().size();
        const ServiceResult result = groq().cleanup_with_groq(c.text, "gsk_key");
        EXPECT_EQ(result.text, "cleaned");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().body, expected_chat_body(FAST, CLEANUP_PROMPT, c.text, "0.1", c.max_tokens))
            << c.text.size() << " bytes";
    }
}

TEST_F(ServiceTest, CleanupStripsTheAnswerButTranslationAndActionsKeepItWhole) {
    // For clean-up, trimming leaves the single quotes outermost; they are removed, and the double
    // quotes inside remain. The other operations return all of it, including blanks and the line
    // break.
    server.reply("POST", "/openai/v1/chat/completions", {200, chat_reply("  '\"Hi.\"'\n")});
    EXPECT_EQ(groq().cleanup_with_groq("hi there", "k").text, "\"Hi.\"");
    EXPECT_EQ(groq().translate_with_groq("hi there", "French", "k").translated_text,
              "  '\"Hi.\"'\n");
    EXPECT_EQ(groq().respond_with_groq("hi there", "", "", "k").result, "  '\"Hi.\"'\n");
    EXPECT_EQ(groq().ai_preset_with_groq("hi there", "casual", "k").result, "  '\"Hi.\"'\n");
}

// The text comes back as given, blanks included: "  ok  " is trimmed for counting only. The last
// sample has two characters between its spaces, though more than two bytes.
TEST_F(ServiceTest, ShortTextIsReturnedUnchangedWithoutARequest) {
    for (const std::string text : {"ok", "  ok  ", "", " \u65E5\u672C "}) {
        const ServiceResult result = groq().cleanup_with_groq(text, "k");
        EXPECT_EQ(result.text, text);
    }
    EXPECT_TRUE(server.requests().empty());
}

// Preset names must match exactly, so a capital letter or a trailing space is enough to be
// refused. The 400 is set locally, as the empty request list at the end confirms.
TEST_F(ServiceTest, AnUnknownPresetIsRefusedWithoutARequest) {
    for (const std::string preset : {"Expand", "", "grammar "}) {
        const ServiceResult result = groq().ai_preset_with_groq("text", preset, "k");
        EXPECT_EQ(result.error, "Unknown preset: " + preset);
        EXPECT_EQ(result.status, 400);
        EXPECT_FALSE(result.result.has_value());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServiceTest, AnErrorStatusGivesTheBodyWholeAndTheStatus) {
    const std::string body =
        R"({"error":{"message":"The model `llama-3.1-8b-instant` does not exist","type":"invalid_request_error","code":"model_not_found"}})";
    server.reply("POST", "/openai/v1/chat/completions", {404, body});
    const ServiceResult cleanup = groq().cleanup_with_groq("hello world", "k");
    // The error is the complete body, not the message inside it, so callers that want the message
    // must parse it themselves.
    EXPECT_EQ(cleanup.error, body);
    EXPECT_EQ(cleanup.status, 404);
    // An HTTP error gives no text at all, whereas a cut answer makes clean-up fall back to the
    // dictation without fillers.
    EXPECT_FALSE(cleanup.text.has_value());
    const ServiceResult translation = groq().translate_with_groq("hello", "Korean", "k");
    EXPECT_EQ(translation.error, body);
    EXPECT_FALSE(translation.translated_text.has_value());
}

struct MalformedCase {
    const char* name;
    const char* body;
};

class MalformedChatReplies : public ServiceTest,
                             public ::testing::WithParamInterface<MalformedCase> {};

// Each reply has status 200, so the body is parsed and must hold a string at
// choices[0].message.content. Clean-up throws here too and does not fall back to the dictation.
TEST_P(MalformedChatReplies, RaiseToTheCaller) {
    server.reply("POST", "/openai/v1/chat/completions", {200, GetParam().body});
    EXPECT_THROW(groq().cleanup_with_groq("hello world", "k"), MalformedReplyError);
    EXPECT_THROW(groq().respond_with_groq("hello", "", "", "k"), MalformedReplyError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedChatReplies,
    ::testing::Values(MalformedCase{"NotJson", "Internal error"},
                      // Found by fuzzing: a number beyond a double is not a syntax error.
                      MalformedCase{"NumberBeyondADouble", R"({"choices":[{"message":{"content":"x"}}],"n":1E99999})"},
                      MalformedCase{"NoChoices", R"({"id":"x"})"},
                      MalformedCase{"EmptyChoices", R"({"choices":[]})"},
                      MalformedCase{"NoMessage", R"({"choices":[{"index":0}]})"},
                      MalformedCase{"NullContent", R"({"choices":[{"message":{"content":null}}]})"},
                      MalformedCase{"ChoicesAsObject",
                                    R"({"choices":{"0":{"message":{"content":"x"}}}})"}),
    CaseName());

// Covers both kinds of request, the JSON chat call and the multipart upload. Two time-outs of 300
// ms take about 0.6 s, so the bound of 8 s leaves room for a slow machine yet still catches a
// setting that is ignored.
TEST_F(ServiceTest, AServerThatNeverAnswersEndsTheRequestAfterTheTimeOut) {
    SilentPort silent;
    settings.groq_api_url = silent.base_url();
    settings.groq_timeout = std::chrono::milliseconds(300);
    // A steady clock is used because a change of the system time must not affect the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(groq().cleanup_with_groq("hello world", "k"), TransportError);
    EXPECT_THROW(groq().transcribe_with_groq(WAV, "k"), TransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(ServiceTest, ARefusedConnectionRaisesWithADescription) {
    RefusingPort refusing;
    settings.groq_api_url = refusing.base_url();
    try {
        groq().translate_with_groq("hello", "German", "gsk_secret");
        // Needed because a call that does not throw would otherwise pass unnoticed. By default
        // FAIL() records the failure and returns from the test, so the handler below is not
        // involved.
        FAIL() << "expected a TransportError";
    } catch (const TransportError& e) {
        // The description names the full address that was tried, which tells a wrong base address
        // from a server that is down, but it must not contain the key, since such messages may be
        // shown or logged.
        EXPECT_THAT(e.what(), HasSubstr(refusing.base_url() + "/openai/v1/chat/completions"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("gsk_secret")));
    }
}

}  // namespace
}  // namespace quillory::test
