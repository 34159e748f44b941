#include "core/services/curl_http_client.h"
#include "support/recording_http_server.h"
#include "support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quillory::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CurlHttpClientTest : public ::testing::Test {
protected:
    HttpOptions options_with_timeout(std::chrono::milliseconds timeout) const {
        HttpOptions limited;
        limited.timeout = timeout;
        return limited;
    }

    RecordingHttpServer server;
    CurlHttpClient client;
    HttpOptions options = options_with_timeout(std::chrono::seconds(10));
};

TEST_F(CurlHttpClientTest, GetSendsItsHeadersAndReturnsStatusAndBody) {
    server.reply("GET", "/page", {200, "hello\nworld", "text/plain"});
    const auto response =
        client.get(server.base_url() + "/page?v=abc&x=1", {{"Accept-Language", "en-US"}}, options);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello\nworld");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/page");
    EXPECT_EQ(requests[0].query, (std::multimap<std::string, std::string>{{"v", "abc"}, {"x", "1"}}));
    EXPECT_EQ(requests[0].headers.at("accept-language"), "en-US");
}

TEST_F(CurlHttpClientTest, PostJsonSendsTheBodyUnchangedWithItsContentType) {
    server.reply("POST", "/api", {201, R"({"ok":true})"});
    const std::string body = "{\"text\":\"caf\xC3\xA9 \xE2\x80\x94 \\n\"}";
    const auto response =
        client.post_json(server.base_url() + "/api", {{"Authorization", "Bearer k"}}, body, options);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer k");
    EXPECT_EQ(request.headers.count("expect"), 0u);
}

TEST_F(CurlHttpClientTest, PostMultipartSendsTextFieldsAndFileParts) {
    server.reply("POST", "/upload", {200, "{}"});
    std::string binary("RIFF\0\x01\xFF\r\n--x", 12);
    client.post_multipart(server.base_url() + "/upload", {},
                          {{"model", "m", {}, {}},
                           {"file", binary, "audio.wav", "audio/wav"}},
                          options);

    const auto request = server.requests().at(0);
    EXPECT_THAT(request.headers.at("content-type"), HasSubstr("multipart/form-data; boundary="));
    ASSERT_EQ(request.parts.size(), 2u);
    for (const auto& part : request.parts) {
        if (part.name == "model") {
            EXPECT_EQ(part.content, "m");
            EXPECT_EQ(part.filename, "");
        } else {
            EXPECT_EQ(part.name, "file");
            EXPECT_EQ(part.content, binary);
            EXPECT_EQ(part.filename, "audio.wav");
            EXPECT_EQ(part.content_type, "audio/wav");
        }
    }
}

TEST_F(CurlHttpClientTest, AnErrorStatusIsAnAnswerWithItsBodyWhole) {
    const std::string body = R"({"error":{"message":"Invalid API Key","type":"invalid_request_error","code":"invalid_api_key"}})";
    server.reply("POST", "/api", {401, body});
    const auto response = client.post_json(server.base_url() + "/api", {}, "{}", options);
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(response.body, body);
}

TEST_F(CurlHttpClientTest, AServerThatNeverAnswersEndsWithATimeOut) {
    SilentPort silent;
    const auto start = std::chrono::steady_clock::now();
    try {
        client.get(silent.base_url() + "/slow?key=secret-value", {},
                   options_with_timeout(std::chrono::milliseconds(300)));
        FAIL() << "expected a TransportError";
    } catch (const TransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr(silent.base_url() + "/slow"));
        EXPECT_THAT(e.what(), HasSubstr("Timeout"));
        EXPECT_THAT(e.what(), Not(HasSubstr("secret-value")));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CurlHttpClientTest, ARefusedConnectionIsATransportError) {
    RefusingPort refusing;
    EXPECT_THROW(client.post_json(refusing.base_url() + "/api", {}, "{}", options), TransportError);
}

TEST_F(CurlHttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    EXPECT_THROW(client.get("file:///etc/passwd", {}, options), TransportError);
}

TEST_F(CurlHttpClientTest, AReplyLargerThanTheLimitIsRefused) {
    server.reply("GET", "/big", {200, std::string(70000, 'x'), "text/plain"});
    HttpOptions limited = options;
    limited.max_body_bytes = 65536;
    try {
        client.get(server.base_url() + "/big", {}, limited);
        FAIL() << "expected a TransportError";
    } catch (const TransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr("larger than 65536 bytes"));
    }
}

TEST_F(CurlHttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
    server.reply("GET", "/old", {302, "", "text/plain", {{"Location", "/new"}}});
    server.reply("GET", "/new", {200, "new page", "text/plain"});

    EXPECT_EQ(client.get(server.base_url() + "/old", {}, options).status, 302);
    HttpOptions following = options;
    following.follow_redirects = true;
    const auto response = client.get(server.base_url() + "/old", {}, following);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "new page");
}

TEST_F(CurlHttpClientTest, DownloadWritesASuccessfulBodyToTheFile) {
    const ScratchDir scratch;
    const auto& folder = scratch.path();
    std::string payload;
    for (int i = 0; i < 30000; ++i) {
        payload += static_cast<char>(i % 251);
    }
    server.reply("GET", "/pkg", {200, payload, "application/octet-stream"});
    server.reply("GET", "/missing", {404, "not here", "text/plain"});

    const auto ok = client.download_to_file(server.base_url() + "/pkg", {}, folder / "a.pkg", options);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(read_file(folder / "a.pkg"), payload);

    const auto missing =
        client.download_to_file(server.base_url() + "/missing", {}, folder / "b.pkg", options);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(std::filesystem::exists(folder / "b.pkg"));
}

// ---- header text ----

struct BadHeader {
    std::string label;
    HttpHeader header;
};

std::ostream& operator<<(std::ostream& os, const BadHeader& c) { return os << c.label; }

class HeaderInjection : public CurlHttpClientTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(HeaderInjection, IsRefusedBeforeAnythingIsSent) {
    server.reply("GET", "/page", {200, "ok", "text/plain"});
    try {
        client.get(server.base_url() + "/page", {GetParam().header}, options);
        FAIL() << "expected a TransportError";
    } catch (const TransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr("control character"));
        EXPECT_THAT(e.what(), Not(HasSubstr("gsk_")));  // the value may be a key
    }
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderInjection,
    ::testing::Values(BadHeader{"CrLfInValue", {"Authorization", "Bearer gsk_1\r\nX-Injected: yes"}},
                      BadHeader{"LfInValue", {"Authorization", "Bearer gsk_1\nX-Injected: yes"}},
                      BadHeader{"CrInValue", {"Authorization", "Bearer gsk_1\r"}},
                      BadHeader{"NulInValue", {"Authorization", std::string("Bearer gsk_1\0x", 14)}},
                      BadHeader{"DeleteInValue", {"Cookie", "a=\x7f"}},
                      BadHeader{"LineBreakInName", {"X-A\r\nX-B", "1"}},
                      BadHeader{"ColonInName", {"X-A: b", "1"}},
                      BadHeader{"EmptyName", {"", "1"}}),
    [](const auto& param_info) { return param_info.param.label; });

TEST_F(CurlHttpClientTest, ATabInAHeaderValueIsOrdinaryText) {
    server.reply("GET", "/page", {200, "ok", "text/plain"});
    EXPECT_EQ(client.get(server.base_url() + "/page", {{"X-Note", "a\tb"}}, options).status, 200);
    EXPECT_EQ(server.requests().at(0).headers.at("x-note"), "a\tb");
}

// ---- downloads ----

// Sets the process's umask for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : _previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t _previous;
};

TEST_F(CurlHttpClientTest, ADownloadIsOwnerOnlyWhateverTheUmask) {
    const ScratchDir scratch;
    server.reply("GET", "/pkg", {200, "payload", "application/octet-stream"});
    {
        const UmaskScope open_umask(0);
        client.download_to_file(server.base_url() + "/pkg", {}, scratch / "a.pkg", options);
    }
    EXPECT_EQ(file_mode(scratch / "a.pkg"), 0600u);
}

TEST_F(CurlHttpClientTest, ADownloadNeverReplacesAFileOrFollowsALink) {
    const ScratchDir scratch;
    server.reply("GET", "/pkg", {200, "downloaded", "application/octet-stream"});
    write_file(scratch / "existing", "the user's file");
    write_file(scratch / "target", "the link's target");
    std::filesystem::create_symlink(scratch / "target", scratch / "link");
    std::filesystem::create_symlink(scratch / "nowhere", scratch / "dangling");

    for (const char* name : {"existing", "link", "dangling"}) {
        EXPECT_THROW(client.download_to_file(server.base_url() + "/pkg", {}, scratch / name, options), TransportError)
            << name;
    }
    EXPECT_EQ(read_file(scratch / "existing"), "the user's file");
    EXPECT_EQ(read_file(scratch / "target"), "the link's target");
    EXPECT_FALSE(std::filesystem::exists(scratch / "nowhere"));
}

TEST_F(CurlHttpClientTest, ADownloadLargerThanTheCapIsRefusedAndLeavesNoFile) {
    const ScratchDir scratch;
    server.reply("GET", "/big", {200, std::string(200000, 'x'), "application/octet-stream"});
    HttpOptions capped = options;
    capped.max_body_bytes = 50000;
    try {
        client.download_to_file(server.base_url() + "/big", {}, scratch / "big.pkg", capped);
        FAIL() << "expected a TransportError";
    } catch (const TransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr(server.base_url() + "/big"));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "big.pkg"));

    capped.max_body_bytes = 200000;  // exactly the size is allowed
    client.download_to_file(server.base_url() + "/big", {}, scratch / "big.pkg", capped);
    EXPECT_EQ(std::filesystem::file_size(scratch / "big.pkg"), 200000u);
}

TEST_F(CurlHttpClientTest, RequestsFromManyThreadsEachGetTheirOwnAnswer) {
    server.reply_with("GET", "/echo", [](const RecordedRequest& request) {
        return CannedReply{200, request.query.find("n")->second, "text/plain"};
    });
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        threads.emplace_back([&, i] {
            answers[i] = client.get(server.base_url() + "/echo?n=" + std::to_string(i), {}, options).body;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], std::to_string(i));
    }
}

}  // namespace
}  // namespace quillory::test
