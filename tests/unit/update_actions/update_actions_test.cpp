#include "core/services/curl_http_client.h"
#include "core/updates/pkgutil_package_installer.h"
#include "core/updates/update_actions.h"
#include "fakes/fake_confirm_dialog.h"
#include "fakes/fake_desktop.h"
#include "support/https_test_server.h"
#include "support/scratch_dir.h"
#include "support/stand_in_package_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;

const std::string PACKAGE = std::string("xar!") + std::string(20 * 1024, 'p');

// Pops events until `count` arrived or twenty seconds passed.
std::vector<ControllerEvent> wait_for_events(EventQueue& queue, std::size_t count) {
    std::vector<ControllerEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (auto event = queue.try_pop()) {
            events.push_back(std::move(*event));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return events;
}

class UpdateActionsTest : public ::testing::Test {
protected:
    UpdateActionsTest() {
        tools.sign("good", PACKAGE, StandInPackageTools::our_certificate());
        server.routes().Get("/releases.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"version":"1.0.5","url":")" + server.base_url() + R"(/good.pkg"})",
                                 "application/json");
        });
        server.routes().Get("/good.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(PACKAGE, "application/octet-stream");
        });
        server.routes().Get("/unsigned.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("xar!unsigned", "application/octet-stream");
        });
        server.start();
    }

    UpdateActions actions(bool installs_packages) {
        UpdaterSettings settings;
        settings.app_version = "1.0.4";
        settings.manifest_url = server.base_url() + "/releases.json";
        settings.temporary_folder = temporary.path();
        std::shared_ptr<PackageInstaller> installer;
        if (installs_packages) installer = std::make_shared<PkgutilPackageInstaller>(tools.settings());
        UpdateParts parts;
        parts.updater = std::make_shared<Updater>(settings, std::make_shared<CurlHttpClient>(certificates.authority_file()),
                                                  installer, UpdateLog([](LogLevel, const std::string&) {}));
        parts.events = events;
        parts.notifier = notifier;
        parts.dialog = dialog;
        parts.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
        return UpdateActions(parts);
    }

    std::string package_url(const char* name) const { return server.base_url() + "/" + name; }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    StandInPackageTools tools;
    ScratchDir temporary;
    std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeConfirmDialog> dialog = std::make_shared<FakeConfirmDialog>();
    std::vector<std::string> opened_urls;
};

TEST_F(UpdateActionsTest, AClickWithoutAReleaseChecksInTheBackgroundAndSaysSo) {
    actions(true).on_update_clicked(std::nullopt, std::nullopt);

    EXPECT_EQ(notifier->all(), (std::vector<Notification>{{"Quillory", "Checking for Updates", "Looking for a new version..."}}));
    const auto found = wait_for_events(*events, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::update_available);
    EXPECT_EQ(found[0].version, "1.0.5");
    EXPECT_EQ(found[0].url, package_url("good.pkg"));
    EXPECT_TRUE(dialog->shown.empty());
}

TEST_F(UpdateActionsTest, LaterDoesNothingAndTheNextClickAsksAgain) {
    const auto updates = actions(true);
    updates.on_update_clicked("1.0.5", package_url("good.pkg"));
    updates.on_update_clicked("1.0.5", package_url("good.pkg"));

    ASSERT_EQ(dialog->shown.size(), 2u);
    const auto& alert = dialog->shown[0];
    EXPECT_EQ(alert.title, "Update Available");
    EXPECT_EQ(alert.message, "Quillory v1.0.5 is available. The app will download the update, install it, and restart.");
    EXPECT_EQ(alert.accept_button, "Update Now");
    EXPECT_EQ(alert.reject_button, "Later");
    EXPECT_TRUE(events->empty());
    EXPECT_EQ(server.requests_handled(), 0);
    EXPECT_TRUE(notifier->all().empty());
}

TEST_F(UpdateActionsTest, UpdateNowStartsTheDownloadAndEndsInTheInstallerAndAQuit) {
    dialog->answers = {true};
    actions(true).on_update_clicked("1.0.5", package_url("good.pkg"));

    const auto posted = wait_for_events(*events, 2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, Kind::update_started);
    EXPECT_EQ(posted[1].kind, Kind::quit_for_update) << posted[1].message;
    EXPECT_EQ(tools.opened(true).size(), 1u);
}

TEST_F(UpdateActionsTest, AFailedUpdateIsReportedWithItsReasonAndNothingOpens) {
    dialog->answers = {true};
    actions(true).on_update_clicked("1.0.5", package_url("unsigned.pkg"));

    const auto posted = wait_for_events(*events, 2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, Kind::update_started);
    EXPECT_EQ(posted[1].kind, Kind::update_failed);
    EXPECT_NE(posted[1].message.find("refused"), std::string::npos) << posted[1].message;
    EXPECT_TRUE(tools.opened(false).empty());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(UpdateActionsTest, WithoutAPackageInstallerTheReleasePageOpensInstead) {
    actions(false).on_update_clicked("1.0.5", "https://quillory.app/releases/1.0.5");

    EXPECT_EQ(opened_urls, (std::vector<std::string>{"https://quillory.app/releases/1.0.5"}));
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_TRUE(events->empty());
    EXPECT_EQ(server.requests_handled(), 0);
}

TEST_F(UpdateActionsTest, OverlappingChecksEachReportTheirFind) {
    const auto updates = actions(true);
    constexpr std::size_t CHECKS = 4;
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < CHECKS; ++i) callers.emplace_back([&updates] { updates.check_in_background(); });
    for (auto& caller : callers) caller.join();

    const auto found = wait_for_events(*events, CHECKS);
    ASSERT_EQ(found.size(), CHECKS);
    for (const auto& event : found) {
        EXPECT_EQ(event.kind, Kind::update_available);
        EXPECT_EQ(event.version, "1.0.5");
    }
}

}  // namespace
}  // namespace quillory::test
