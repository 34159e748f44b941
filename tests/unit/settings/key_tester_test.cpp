#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "core/services/curl_http_client.h"
#include "core/settings/key_tester.h"
#include "core/settings/key_text.h"
#include "support/recording_http_server.h"

namespace quillory::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

enum class Answer { status, refused, silent };

struct KeyTestCase {
    std::string name;
    KeyKind kind;
    Answer answer;
    int status;
    std::string expected;  // the whole status line, or its start for transport failures
};

void PrintTo(const KeyTestCase& c, std::ostream* out) { *out << c.name; }

std::vector<KeyTestCase> cases() {
    std::vector<KeyTestCase> all;
    for (const auto& [kind, label, valid] : {std::tuple{KeyKind::groq, "Groq", "Groq key is valid"},
                                             std::tuple{KeyKind::google, "Google", "Google key is valid"}}) {
        const std::string prefix = label;
        all.push_back({prefix + "Ok", kind, Answer::status, 200, valid});
        all.push_back({prefix + "BadRequest", kind, Answer::status, 400, "Invalid key (HTTP 400)"});
        all.push_back({prefix + "Unauthorized", kind, Answer::status, 401, "Invalid key (HTTP 401)"});
        all.push_back({prefix + "Forbidden", kind, Answer::status, 403, "Invalid key (HTTP 403)"});
        all.push_back({prefix + "RateLimited", kind, Answer::status, 429, "Could not check key (HTTP 429)"});
        all.push_back({prefix + "ServerError", kind, Answer::status, 500, "Could not check key (HTTP 500)"});
        all.push_back({prefix + "Redirect", kind, Answer::status, 302, "Could not check key (HTTP 302)"});
        all.push_back({prefix + "Refused", kind, Answer::refused, 0, "Connection error: Request to "});
        all.push_back({prefix + "Silent", kind, Answer::silent, 0, "Connection error: Request to "});
    }
    return all;
}

std::string path_of(KeyKind kind) { return kind == KeyKind::groq ? "/openai/v1/models" : "/v1/voices"; }

class KeyTesterTable : public ::testing::TestWithParam<KeyTestCase> {};

TEST_P(KeyTesterTable, SendsOneAuthenticatedReadAndWordsTheOutcome) {
    const KeyTestCase& c = GetParam();
    RecordingHttpServer server;
    RefusingPort refusing;
    SilentPort silent;
    std::string base = server.base_url();
    if (c.answer == Answer::refused) base = refusing.base_url();
    if (c.answer == Answer::silent) base = silent.base_url();
    server.reply("GET", path_of(c.kind), {c.status, R"({"data":[]})"});

    ServiceSettings services;
    services.groq_api_url = base;
    services.tts_api_url = base;
    const KeyTester tester(services, std::make_shared<CurlHttpClient>(), std::chrono::milliseconds(400));
    const std::string key = c.kind == KeyKind::groq ? "gsk_secret123" : "AIzaSecret456";
    const std::string shown = tester.test(c.kind, key);

    if (c.answer == Answer::status) {
        EXPECT_EQ(shown, c.expected);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, path_of(c.kind));
        EXPECT_TRUE(requests[0].query.empty()) << "the key never travels in the address";
        if (c.kind == KeyKind::groq) {
            EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer " + key);
            EXPECT_EQ(requests[0].headers.count("x-goog-api-key"), 0u);
        } else {
            EXPECT_EQ(requests[0].headers.at("x-goog-api-key"), key);
            EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
        }
    } else {
        EXPECT_THAT(shown, StartsWith(c.expected + base + path_of(c.kind)));
        EXPECT_THAT(shown, ::testing::Not(HasSubstr(key)));
        if (c.answer == Answer::silent) {
            EXPECT_THAT(shown, HasSubstr("Timeout"));
        }
        EXPECT_TRUE(server.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, KeyTesterTable, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory::test
