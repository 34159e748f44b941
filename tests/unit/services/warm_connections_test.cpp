// Connection reuse and warming, counted at a loopback TLS server: every connection it
// accepts is one TLS handshake, told apart by the client's port.
#include "core/services/curl_connection_cache.h"
#include "core/services/curl_http_client.h"
#include "core/services/groq_direct.h"
#include "support/https_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* TRANSCRIPTION_PATH = "/openai/v1/audio/transcriptions";
constexpr const char* CHAT_PATH = "/openai/v1/chat/completions";
constexpr const char* CHAT_REPLY = R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Done."}}]})";

std::size_t connections(const std::vector<SeenRequest>& seen) {
    std::set<int> ports;
    for (const auto& request : seen) ports.insert(request.client_port);
    return ports.size();
}

class WarmConnections : public ::testing::Test {
protected:
    WarmConnections() {
        server.routes().Post(TRANSCRIPTION_PATH, [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"text":" Meet me at noon."})", "application/json");
        });
        server.routes().Post(CHAT_PATH, [](const httplib::Request&, httplib::Response& response) {
            response.set_content(CHAT_REPLY, "application/json");
        });
        server.routes().set_keep_alive_max_count(100);
        server.start();
        settings.groq_api_url = server.base_url();
        settings.groq_timeout = 10s;
    }

    GroqDirect groq(std::shared_ptr<const HttpClient> http) const { return GroqDirect(settings, std::move(http)); }

    // One dictation's requests: the upload, the cleanup and the translation.
    static void dictate(const GroqDirect& service) {
        const std::vector<std::uint8_t> audio(2000, 1);
        ASSERT_EQ(service.transcribe_with_groq(audio, "gsk_secret").text, " Meet me at noon.");
        ASSERT_EQ(service.cleanup_with_groq("meet me at noon", "gsk_secret").text, "Done.");
        ASSERT_EQ(service.translate_with_groq("Meet me at noon.", "German", "gsk_secret").translated_text, "Done.");
    }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    ServiceSettings settings;
};

TEST_F(WarmConnections, EveryRequestToTheHostTakesTheOneOpenConnection) {
    const auto service = groq(std::make_shared<CurlHttpClient>(certificates.authority_file()));
    dictate(service);
    dictate(service);
    ASSERT_EQ(server.seen().size(), 6u);
    EXPECT_EQ(connections(server.seen()), 1u);
}

TEST_F(WarmConnections, RequestsOnSeveralThreadsShareTheCacheAndOpenNoMoreThanTheyNeedAtOnce) {
    const auto service = groq(std::make_shared<CurlHttpClient>(certificates.authority_file()));
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) workers.emplace_back([&service] {
        for (int round = 0; round < 3; ++round) dictate(service);
    });
    for (auto& worker : workers) worker.join();
    ASSERT_EQ(server.seen().size(), 27u);
    EXPECT_LE(connections(server.seen()), 3u);  // one per thread running at the same moment
}

TEST_F(WarmConnections, WarmingOpensTheConnectionTheUploadTakesWithoutEverSendingTheKey) {
    const auto service = groq(std::make_shared<CurlHttpClient>(certificates.authority_file()));
    service.warm_up();
    const auto warmed = server.seen();
    ASSERT_EQ(warmed.size(), 1u);
    EXPECT_EQ(warmed[0].method, "HEAD");
    EXPECT_EQ(warmed[0].path, "/");
    EXPECT_EQ(warmed[0].authorization, "");

    dictate(service);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(connections(seen), 1u) << "the upload found the warmed connection";
    EXPECT_EQ(seen[1].path, TRANSCRIPTION_PATH);
    EXPECT_EQ(seen[1].authorization, "Bearer gsk_secret");
}

TEST_F(WarmConnections, WarmingAnUnreachableHostIsLeftToTheUploadToReport) {
    settings.groq_api_url = "https://127.0.0.1:1";
    const auto service = groq(std::make_shared<CurlHttpClient>(certificates.authority_file()));
    EXPECT_NO_THROW(service.warm_up());
    EXPECT_THROW(service.transcribe_with_groq(std::vector<std::uint8_t>(10, 0), "gsk_secret"), TransportError);
}

TEST_F(WarmConnections, AChangeOfTheMachinesAddressRetiresTheOpenConnections) {
    std::atomic<int> network{1};
    const auto service = groq(std::make_shared<CurlHttpClient>(
        certificates.authority_file(), [&network] { return "wlan0=192.168.1." + std::to_string(network.load()); }));
    dictate(service);
    network = 2;  // a new lease
    dictate(service);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(connections({seen.begin(), seen.begin() + 3}), 1u);
    EXPECT_EQ(connections({seen.begin() + 3, seen.end()}), 1u);
    EXPECT_EQ(connections(seen), 2u) << "the second dictation went out on a new connection";
}

struct KeepAliveCase {
    const char* name;
    const char* header_line;
    std::optional<std::chrono::seconds> timeout;
};

class KeepAliveHeader : public ::testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveHeader, NamesTheServersIdleLimit) {
    EXPECT_EQ(keep_alive_timeout(GetParam().header_line), GetParam().timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeepAliveHeader,
    ::testing::Values(KeepAliveCase{"TimeoutAndMax", "Keep-Alive: timeout=5, max=100\r\n", 5s},
                      KeepAliveCase{"LowerCase", "keep-alive: max=3, timeout=75\r\n", 75s},
                      KeepAliveCase{"OtherHeader", "Connection: keep-alive\r\n", std::nullopt},
                      KeepAliveCase{"NoTimeout", "Keep-Alive: max=5\r\n", std::nullopt},
                      KeepAliveCase{"NotANumber", "Keep-Alive: timeout=soon\r\n", std::nullopt},
                      KeepAliveCase{"Negative", "Keep-Alive: timeout=-4\r\n", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
