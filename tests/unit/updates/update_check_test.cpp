#include "core/services/curl_http_client.h"
#include "core/updates/updater.h"
#include "support/https_test_server.h"
#include "support/recording_http_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillory::test {
namespace {

// Log lines as the updater wrote them, by level.
struct LogRecord {
    std::mutex mutex;
    std::vector<std::string> warnings;
    std::vector<std::string> information;

    UpdateLog sink() {
        return UpdateLog([this](LogLevel level, const std::string& text) {
            std::lock_guard lock(mutex);
            (level == LogLevel::warning ? warnings : information).push_back(text);
        });
    }
};

struct CheckCase {
    const char* name;
    int status;
    std::string body;
    std::optional<Release> expected;
    const char* warning_part;  // nullptr: no warning at all
};

std::string manifest(const std::string& version, const std::string& url) {
    return R"({"version": ")" + version + R"(", "url": ")" + url + R"("})";
}

const std::string PKG = "https://downloads.example.com/Quillory-1.0.5.pkg";

class UpdateCheckTest : public ::testing::TestWithParam<CheckCase> {
protected:
    UpdateCheckTest() {
        server.routes().Get("/releases.json", [this](const httplib::Request&, httplib::Response& response) {
            const auto& row = GetParam();
            response.status = row.status;
            if (row.status == 301) response.set_header("Location", plain.base_url() + "/releases.json");
            response.set_content(row.body, "application/json");
        });
        server.start();
        plain.reply("GET", "/releases.json", {200, manifest("9.9.9", PKG)});
    }

    Updater updater(const std::string& manifest_url) {
        UpdaterSettings settings;
        settings.app_version = "1.0.4";
        settings.manifest_url = manifest_url;
        return Updater(settings, std::make_shared<CurlHttpClient>(certificates.authority_file()), nullptr, log.sink());
    }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    RecordingHttpServer plain;
    LogRecord log;
};

TEST_P(UpdateCheckTest, FindsOnlyANewerValidRelease) {
    const auto& row = GetParam();
    const auto release = updater(server.base_url() + "/releases.json").check_for_update();

    EXPECT_EQ(release, row.expected);
    if (row.warning_part == nullptr) {
        EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
    } else {
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_EQ(log.warnings[0].rfind("Update check failed: ", 0), 0u) << log.warnings[0];
        EXPECT_NE(log.warnings[0].find(row.warning_part), std::string::npos) << log.warnings[0];
    }
    EXPECT_EQ(server.requests_handled(), 1);
    EXPECT_TRUE(plain.requests().empty());  // redirects are never followed
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdateCheckTest,
    ::testing::Values(
        CheckCase{"newer", 200, manifest("1.0.5", PKG), Release{"1.0.5", PKG}, nullptr},
        CheckCase{"newer_by_number_not_text", 200, manifest("1.0.10", PKG), Release{"1.0.10", PKG}, nullptr},
        CheckCase{"newer_minor", 200, manifest("1.1", PKG), Release{"1.1", PKG}, nullptr},
        CheckCase{"equal", 200, manifest("1.0.4", PKG), std::nullopt, nullptr},
        CheckCase{"older", 200, manifest("1.0.3", PKG), std::nullopt, nullptr},
        CheckCase{"padded_is_newer", 200, manifest("1.0.4.0", PKG), Release{"1.0.4.0", PKG}, nullptr},
        CheckCase{"surrounding_space_is_dropped", 200, manifest(" 1.0.5 ", PKG), Release{"1.0.5", PKG}, nullptr},
        CheckCase{"other_members_ignored", 200,
                  R"({"version":"1.0.5","url":")" + PKG + R"(","notes":[1,2],"size":12})", Release{"1.0.5", PKG},
                  nullptr},
        CheckCase{"leading_v", 200, manifest("v1.0.5", PKG), std::nullopt, "not a version number"},
        CheckCase{"empty_part", 200, manifest("1..5", PKG), std::nullopt, "not a version number"},
        CheckCase{"five_parts", 200, manifest("1.0.4.0.1", PKG), std::nullopt, "not a version number"},
        CheckCase{"huge_part", 200, manifest("1.0.99999999999", PKG), std::nullopt, "not a version number"},
        CheckCase{"empty_url", 200, manifest("1.0.5", ""), std::nullopt, nullptr},
        CheckCase{"missing_version", 200, R"({"url":")" + PKG + R"("})", std::nullopt, nullptr},
        CheckCase{"plain_http_url", 200, manifest("1.0.5", "http://downloads.example.com/Q.pkg"), std::nullopt,
                  "not an https address"},
        CheckCase{"url_with_credentials", 200, manifest("1.0.5", "https://user@evil.example/Q.pkg"), std::nullopt,
                  "not an https address"},
        CheckCase{"not_json", 200, "<html>maintenance</html>", std::nullopt, "not valid JSON"},
        CheckCase{"json_array", 200, R"(["1.0.5"])", std::nullopt, "not a JSON object"},
        CheckCase{"version_as_number", 200, R"({"version":1.5,"url":")" + PKG + R"("})", std::nullopt,
                  "\"version\" is not a string"},
        CheckCase{"url_as_object", 200, R"({"version":"1.0.5","url":{}})", std::nullopt, "\"url\" is not a string"},
        CheckCase{"moved_permanently", 301, "", std::nullopt, "status 301"},
        CheckCase{"server_error", 500, manifest("1.0.5", PKG), std::nullopt, "status 500"},
        CheckCase{"oversized_body", 200,
                  R"({"version":"1.0.5","url":")" + PKG + R"(","pad":")" + std::string(64 * 1024, 'x') + R"("})",
                  std::nullopt, "larger than 65536 bytes"}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(UpdateCheckAddressTest, APlainHttpManifestAddressIsNeverRequested) {
    RecordingHttpServer plain;
    plain.reply("GET", "/releases.json", {200, manifest("1.0.5", PKG)});
    LogRecord log;
    UpdaterSettings settings;
    settings.app_version = "1.0.4";
    settings.manifest_url = plain.base_url() + "/releases.json";
    const Updater updater(settings, std::make_shared<CurlHttpClient>(), nullptr, log.sink());

    EXPECT_EQ(updater.check_for_update(), std::nullopt);
    EXPECT_TRUE(plain.requests().empty());
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("not an https address"), std::string::npos);
}

TEST(UpdateCheckAddressTest, AnUnreachableManifestIsALoggedFailure) {
    RefusingPort refusing;
    LogRecord log;
    UpdaterSettings settings;
    settings.app_version = "1.0.4";
    settings.manifest_url = "https" + refusing.base_url().substr(4) + "/releases.json";
    const Updater updater(settings, std::make_shared<CurlHttpClient>(), nullptr, log.sink());

    EXPECT_EQ(updater.check_for_update(), std::nullopt);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0].rfind("Update check failed: Request to https://127.0.0.1:", 0), 0u) << log.warnings[0];
}

}  // namespace
}  // namespace quillory::test
