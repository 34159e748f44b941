#include "core/services/curl_http_client.h"
#include "support/https_test_server.h"
#include "support/recording_http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillory::test {
namespace {

using ::testing::HasSubstr;

class HttpsClientTest : public ::testing::Test {
protected:
    HttpsClientTest() {
        server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello over tls", "text/plain");
        });
        server.routes().Get("/to-plain", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.base_url() + "/landing", 302);
        });
        server.routes().Get("/to-tls", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(server.base_url() + "/hello", 302);
        });
        plain.reply("GET", "/landing", {200, "plain text reached", "text/plain"});
        server.start();
        options.https_only = true;
        options.follow_redirects = true;
        options.timeout = std::chrono::seconds(10);
    }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    RecordingHttpServer plain;
    CurlHttpClient trusting_client{certificates.authority_file()};
    HttpOptions options;
};

TEST_F(HttpsClientTest, AClientTrustingTheAuthorityGetsTheAnswer) {
    const auto response = trusting_client.get(server.base_url() + "/hello", {}, options);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello over tls");
}

TEST_F(HttpsClientTest, AClientWithoutTheAuthorityRefusesTheServer) {
    const CurlHttpClient system_trust;
    EXPECT_THROW(system_trust.get(server.base_url() + "/hello", {}, options), TransportError);
    EXPECT_EQ(server.requests_handled(), 0);
}

TEST_F(HttpsClientTest, RedirectsBetweenHttpsAddressesAreFollowed) {
    const auto response = trusting_client.get(server.base_url() + "/to-tls", {}, options);
    EXPECT_EQ(response.body, "hello over tls");
}

TEST_F(HttpsClientTest, HttpsOnlyRefusesARedirectToPlainHttpBeforeAnyRequestReachesIt) {
    try {
        trusting_client.get(server.base_url() + "/to-plain", {}, options);
        FAIL() << "the redirect to plain http was followed";
    } catch (const TransportError& error) {
        EXPECT_THAT(error.what(), HasSubstr(server.base_url() + "/to-plain"));
    }
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpsClientTest, HttpsOnlyRefusesAPlainHttpAddress) {
    EXPECT_THROW(trusting_client.get(plain.base_url() + "/landing", {}, options), TransportError);
    EXPECT_TRUE(plain.requests().empty());
}

// A request that starts encrypted never continues in the clear, whatever the options: the
// redirect would carry its headers (a cookie, a key) to a plain address.
TEST_F(HttpsClientTest, AnHttpsRequestNeverFollowsARedirectToPlainHttp) {
    options.https_only = false;
    EXPECT_THROW(trusting_client.get(server.base_url() + "/to-plain", {{"Cookie", "c=1"}}, options), TransportError);
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(trusting_client.get(server.base_url() + "/to-tls", {}, options).body, "hello over tls");
}

TEST_F(HttpsClientTest, APlainRequestMayBeRedirectedToHttps) {
    options.https_only = false;
    plain.reply("GET", "/up", {302, "", "text/plain", {{"Location", server.base_url() + "/hello"}}});
    EXPECT_EQ(trusting_client.get(plain.base_url() + "/up", {}, options).body, "hello over tls");
}

}  // namespace
}  // namespace quillory::test
