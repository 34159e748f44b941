#include "core/app/event_queue.h"
#include "core/services/curl_http_client.h"
#include "core/updates/pkgutil_package_installer.h"
#include "core/updates/update_actions.h"
#include "core/updates/updater.h"
#include "support/https_test_server.h"
#include "support/recording_http_server.h"
#include "support/scratch_dir.h"
#include "support/stand_in_package_tools.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quillory::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_PACKAGE = 256 * 1024;

std::string package_bytes(char seed, std::size_t size) {
    std::string bytes = "xar!";
    for (std::size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<char>(seed + (i * 31) % 97));
    return bytes;
}

const std::string GOOD = package_bytes('a', 100 * 1024);
const std::string OTHER_SIGNER = package_bytes('b', 50 * 1024);
// Ours and properly signed, but an old release, the running one, or one without a version.
const std::string OLDER = package_bytes('c', 20 * 1024);
const std::string SAME = package_bytes('d', 20 * 1024);
const std::string UNNAMED = package_bytes('e', 20 * 1024);

std::string flipped(std::string bytes) {
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    return bytes;
}

enum class Outcome { installed, failed };

struct DownloadCase {
    const char* name;
    const char* path;
    Outcome outcome;
    const char* message_part;  // a piece of the "Update Failed" text
};

class UpdateDownloadTest : public ::testing::TestWithParam<DownloadCase> {
protected:
    UpdateDownloadTest() {
        tools.sign("good", GOOD, StandInPackageTools::our_certificate());
        tools.sign("other", OTHER_SIGNER, "Developer ID Installer: Someone Else (ZZZZZ99999)");
        tools.sign("older", OLDER, StandInPackageTools::our_certificate(), "1.0.3");
        tools.sign("same", SAME, StandInPackageTools::our_certificate(), "1.0.4");
        tools.sign("unnamed", UNNAMED, StandInPackageTools::our_certificate(), "",
                   "<pkg-info format-version=\"2\" identifier=\"app.quillory.Quillory.pkg\"></pkg-info>");
        fs::create_directories(temporary);
        serve();
        server.start();
        plain.reply("GET", "/Quillory.pkg", {200, GOOD, "application/octet-stream"});
    }

    void serve() {
        auto fixed = [](std::string bytes) {
            return [bytes](const httplib::Request&, httplib::Response& response) {
                response.set_content(bytes, "application/octet-stream");
            };
        };
        auto& routes = server.routes();
        routes.Get("/good.pkg", fixed(GOOD));
        routes.Get("/flipped.pkg", fixed(flipped(GOOD)));
        routes.Get("/other-signer.pkg", fixed(OTHER_SIGNER));
        routes.Get("/older.pkg", fixed(OLDER));
        routes.Get("/same.pkg", fixed(SAME));
        routes.Get("/unnamed.pkg", fixed(UNNAMED));
        routes.Get("/oversize.pkg", fixed(std::string(MAX_PACKAGE + 1, 'x')));
        routes.Get("/missing.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        routes.Get("/moved.pkg", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(server.base_url() + "/good.pkg", 302);
        });
        routes.Get("/to-plain.pkg", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.base_url() + "/Quillory.pkg", 302);
        });
        // Announces the whole package, sends half, then closes the connection.
        routes.Get("/truncated.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(GOOD.size(), "application/octet-stream",
                                          [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset >= GOOD.size() / 2) return false;
                                              return sink.write(GOOD.data(), GOOD.size() / 2);
                                          });
        });
        // A chunked stream that stops in the middle without its final chunk.
        routes.Get("/cut-chunked.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= 40 * 1024) return false;
                                                      return sink.write(GOOD.data() + offset, 8 * 1024);
                                                  });
        });
        // A chunked stream that never ends: past the size cap it must be cut off.
        routes.Get("/endless.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t, httplib::DataSink& sink) {
                                                      const std::string block(8 * 1024, 'z');
                                                      return sink.write(block.data(), block.size());
                                                  });
        });
        // An error page that never ends counts against the cap as well.
        routes.Get("/endless-error.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.status = 503;
            response.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
                const std::string block(8 * 1024, 'e');
                return sink.write(block.data(), block.size());
            });
        });
        // A few bytes now and then: far below the low-speed floor.
        routes.Get("/drip.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= 1024) return false;
                                                      std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                                      return sink.write("drip", 4);
                                                  });
        });
    }

    std::shared_ptr<Updater> updater() {
        UpdaterSettings settings;
        settings.app_version = "1.0.4";
        settings.manifest_url = server.base_url() + "/releases.json";
        settings.download_connect_timeout = std::chrono::seconds(5);
        settings.download_low_speed_bytes_per_second = 1000;
        settings.download_low_speed_time = std::chrono::seconds(1);
        settings.max_package_bytes = MAX_PACKAGE;
        settings.temporary_folder = temporary;
        return std::make_shared<Updater>(settings, std::make_shared<CurlHttpClient>(certificates.authority_file()),
                                         std::make_shared<PkgutilPackageInstaller>(tools.settings()),
                                         UpdateLog([](LogLevel, const std::string&) {}));
    }

    std::vector<fs::path> left_in_temporary() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::recursive_directory_iterator(temporary)) entries.push_back(entry.path());
        return entries;
    }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    RecordingHttpServer plain;
    StandInPackageTools tools;
    ScratchDir scratch;
    fs::path temporary = scratch / "tmp";
};

TEST_P(UpdateDownloadTest, OnlyASoundPackageOfOurSignerReachesTheInstaller) {
    const auto& row = GetParam();
    EventQueue events;
    UpdateActions::run_update(*updater(), events, server.base_url() + row.path);

    const auto event = events.try_pop();
    ASSERT_TRUE(event.has_value());
    EXPECT_FALSE(events.try_pop().has_value());
    const auto left = left_in_temporary();
    if (row.outcome == Outcome::installed) {
        EXPECT_EQ(event->kind, ControllerEvent::Kind::quit_for_update) << event->message;
        const auto opened = tools.opened(true);
        ASSERT_EQ(opened.size(), 1u);
        const fs::path package = opened[0];
        EXPECT_EQ(package.filename(), "Quillory.pkg");
        EXPECT_EQ(package.parent_path().parent_path(), temporary);
        EXPECT_EQ(package.parent_path().filename().string().rfind("quillory_update_", 0), 0u);
        // The package stays for the installer: whole, read-only, in a folder only we may enter.
        EXPECT_EQ(read_file(package), GOOD);
        struct stat info {};
        ASSERT_EQ(::stat(package.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0400u);
        ASSERT_EQ(::stat(package.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(left.size(), 2u);  // the folder and the package
    } else {
        EXPECT_EQ(event->kind, ControllerEvent::Kind::update_failed);
        EXPECT_NE(event->message.find(row.message_part), std::string::npos) << event->message;
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_TRUE(tools.opened(false).empty());
    }
    EXPECT_TRUE(plain.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, UpdateDownloadTest,
    ::testing::Values(DownloadCase{"good", "/good.pkg", Outcome::installed, ""},
                      DownloadCase{"good_after_https_redirect", "/moved.pkg", Outcome::installed, ""},
                      DownloadCase{"one_byte_flipped", "/flipped.pkg", Outcome::failed, "no valid signature (no signature)"},
                      DownloadCase{"wrong_signer", "/other-signer.pkg", Outcome::failed, "another developer"},
                      DownloadCase{"older_release_we_signed", "/older.pkg", Outcome::failed,
                                   "holds version 1.0.3, which is not newer than this one (1.0.4)"},
                      DownloadCase{"the_running_release", "/same.pkg", Outcome::failed, "holds version 1.0.4"},
                      DownloadCase{"package_without_a_version", "/unnamed.pkg", Outcome::failed,
                                   "does not name its version"},
                      DownloadCase{"truncated", "/truncated.pkg", Outcome::failed, "partial file"},
                      DownloadCase{"cut_chunked_stream", "/cut-chunked.pkg", Outcome::failed, "partial file"},
                      DownloadCase{"oversize_announced", "/oversize.pkg", Outcome::failed, "Maximum file size exceeded"},
                      DownloadCase{"oversize_streamed", "/endless.pkg", Outcome::failed, "larger than 262144 bytes"},
                      DownloadCase{"endless_error_page", "/endless-error.pkg", Outcome::failed,
                                   "larger than 262144 bytes"},
                      DownloadCase{"slow_drip", "/drip.pkg", Outcome::failed, "too slow"},
                      DownloadCase{"not_found", "/missing.pkg", Outcome::failed, "status 404"},
                      DownloadCase{"redirect_to_plain_http", "/to-plain.pkg", Outcome::failed,
                                   "\"http\" not supported"}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quillory::test
