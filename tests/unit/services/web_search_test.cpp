#include "service_fixture.h"

#include <gmock/gmock.h>

namespace quillory::test {
namespace {

const std::string SEARCH_PATH = "/v1beta/models/gemini-2.5-flash-lite:generateContent";

std::string answer_reply(const std::string& text) {
    return R"({"candidates":[{"content":{"role":"model","parts":[{"text":)" + json_quoted(text) +
           R"(},{"text":"second part"}]},"groundingMetadata":{}},{"content":{"parts":[{"text":"other"}]}}]})";
}

TEST_F(ServiceTest, SearchSendsThePromptWithTheKeyInAHeader) {
    server.reply("POST", SEARCH_PATH, {200, answer_reply("Paris.")});

    const ServiceResult result = groq().web_search_with_google("capital of \"France\"", "AQ.key");

    EXPECT_EQ(result.result, "Paris.");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, SEARCH_PATH);
    EXPECT_TRUE(requests[0].query.empty());  // no ?key=
    EXPECT_EQ(meaningful_headers(requests[0]),
              (std::map<std::string, std::string>{{"accept", "*/*"},
                                                  {"content-type", "application/json"},
                                                  {"x-goog-api-key", "AQ.key"}}));
    const std::string prompt =
        "Search the web for: \"capital of \"France\"\"\n\nGive a concise answer in 20 words or "
        "less. Be direct \xE2\x80\x94 no filler, no hedging. Plain text only, no markdown.";
    EXPECT_EQ(requests[0].body,
              R"({"contents":[{"role":"user","parts":[{"text":)" + json_quoted(prompt) +
                  R"(}]}],"tools":[{"google_search":{}}],"generationConfig":{"maxOutputTokens":100,"temperature":0.3}})");
}

TEST_F(ServiceTest, SearchModelComesFromTheOverrideWhenSet) {
    settings.models.search = "gemini-3-flash";
    server.reply("POST", "/v1beta/models/gemini-3-flash:generateContent", {200, answer_reply("x")});
    EXPECT_EQ(groq().web_search_with_google("q", "k").result, "x");
}

struct SearchReplyCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> result;
    std::optional<std::string> error;
    std::optional<int> error_status;
};

class SearchReplies : public ServiceTest, public ::testing::WithParamInterface<SearchReplyCase> {};

TEST_P(SearchReplies, AreReadAsWritten) {
    const auto& c = GetParam();
    server.reply("POST", SEARCH_PATH, {c.status, c.body});
    const ServiceResult result = groq().web_search_with_google("weather", "k");
    EXPECT_EQ(result.result, c.result);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.status, c.error_status);
}

const std::string UNEXPECTED = "Unexpected response from search";
const std::string BAD_KEY =
    R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT"}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchReplies,
    ::testing::Values(
        SearchReplyCase{"TrimmedFirstPartOfFirstCandidate", 200,
                        answer_reply(" \n Sunny, 21 \u00B0C \"today\".\u00A0\n"),
                        "Sunny, 21 \u00B0C \"today\".", {}, {}},
        SearchReplyCase{"EmptyCandidates", 200, R"({"candidates":[]})", {}, UNEXPECTED, {}},
        SearchReplyCase{"NoCandidates", 200, R"({"promptFeedback":{}})", {}, UNEXPECTED, {}},
        SearchReplyCase{"CandidateWithoutContent", 200,
                        R"({"candidates":[{"finishReason":"SAFETY"}]})", {}, UNEXPECTED, {}},
        SearchReplyCase{"EmptyParts", 200, R"({"candidates":[{"content":{"parts":[]}}]})", {},
                        UNEXPECTED, {}},
        SearchReplyCase{"PartWithoutText", 200,
                        R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})", {},
                        UNEXPECTED, {}},
        SearchReplyCase{"BadKey", 400, BAD_KEY, {}, BAD_KEY, 400},
        SearchReplyCase{"Quota", 429, "quota\n", {}, "quota\n", 429}),
    CaseName());

TEST_F(ServiceTest, ASearchReplyThatIsNotJsonRaises) {
    server.reply("POST", SEARCH_PATH, {200, "<html>", "text/html"});
    EXPECT_THROW(groq().web_search_with_google("q", "k"), MalformedReplyError);
}

TEST_F(ServiceTest, ASearchThatGetsNoAnswerEndsAfterItsTimeOut) {
    SilentPort silent;
    settings.gemini_api_url = silent.base_url();
    settings.search_timeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(groq().web_search_with_google("q", "k"), TransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace quillory::test
