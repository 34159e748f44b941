#include "core/app/menu/menu_ids.h"
#include "core/services/curl_http_client.h"
#include "core/updates/pkgutil_package_installer.h"
#include "core/updates/update_hooks.h"
#include "fakes/fake_confirm_dialog.h"
#include "support/https_test_server.h"
#include "support/scratch_dir.h"
#include "support/stand_in_package_tools.h"
#include "unit/app/app_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

const std::string PACKAGE = std::string("xar!") + std::string(20 * 1024, 'q');

// The controller with its update hooks over a real updater: a TLS manifest server, real
// downloads, and the stand-in macOS tools.
class UpdateMenuTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        tools.sign("good", PACKAGE, StandInPackageTools::our_certificate());
        server.routes().Get("/releases.json", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(manifest_mutex);
            response.set_content(R"({"version":")" + offered_version + R"(","url":")" + server.base_url() + "/" +
                                     offered_package + R"("})",
                                 "application/json");
        });
        server.routes().Get("/good.pkg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(PACKAGE, "application/octet-stream");
        });
        // Held until the test lets it go, so the "Downloading" state can be looked at.
        server.routes().Get("/unsigned.pkg", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(gate_mutex);
            gate_changed.wait_for(lock, 20s, [this] { return gate_open; });
            response.set_content("xar!unsigned", "application/octet-stream");
        });
        server.start();
    }

    void build_with_updates(bool installs_packages, bool installed_application) {
        customize = [this, installs_packages, installed_application](AppDependencies& deps) {
            UpdaterSettings settings;
            settings.app_version = "1.0.4";
            settings.manifest_url = server.base_url() + "/releases.json";
            settings.temporary_folder = temporary.path();
            std::shared_ptr<PackageInstaller> installer;
            if (installs_packages) installer = std::make_shared<PkgutilPackageInstaller>(tools.settings());
            UpdateParts parts;
            parts.updater = std::make_shared<Updater>(settings,
                                                      std::make_shared<CurlHttpClient>(certificates.authority_file()),
                                                      installer, UpdateLog([](LogLevel, const std::string&) {}));
            parts.notifier = desktop->notifier();
            parts.dialog = dialog;
            parts.open_url = [system = system](const std::string& url) { system->open_url(url); };
            install_update_hooks(deps.hooks, parts);
            deps.installed_application = installed_application;
        };
        build();
    }

    void offer(const std::string& version, const std::string& package) {
        std::lock_guard lock(manifest_mutex);
        offered_version = version;
        offered_package = package;
    }

    const MenuItem& item() const {
        const auto* found = desktop->menu.find(menu_id::UPDATE);
        if (found == nullptr) throw std::runtime_error("no update item");
        return *found;
    }
    void click() {
        ASSERT_TRUE(item().action) << "the item does not respond";
        item().action();
    }
    // Drains the queue on this (the main) thread until `done` holds; twenty seconds at most (a loaded machine).
    bool drain_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            drain();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    bool title_becomes(const std::string& title) {
        return drain_until([&] { return item().title == title; });
    }

    TestCertificates certificates;
    HttpsTestServer server{certificates};
    StandInPackageTools tools;
    ScratchDir temporary;
    std::shared_ptr<FakeConfirmDialog> dialog = std::make_shared<FakeConfirmDialog>();
    void open_gate() {
        {
            std::lock_guard lock(gate_mutex);
            gate_open = true;
        }
        gate_changed.notify_all();
    }

    std::mutex manifest_mutex;
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool gate_open = false;
    std::string offered_version = "1.0.5";
    std::string offered_package = "unsigned.pkg";
};

TEST_F(UpdateMenuTest, TheItemWalksThroughItsStatesAndQuitsOnlyAfterAGoodPackage) {
    build_with_updates(true, false);
    EXPECT_EQ(item().title, "Check for Updates");

    // No release known: a check and the notification that one runs.
    click();
    EXPECT_EQ(desktop->notifications().back(), (Notification{"Quillory", "Checking for Updates", "Looking for a new version..."}));
    ASSERT_TRUE(title_becomes("Update Available (v1.0.5)"));
    EXPECT_EQ(app->update_version(), "1.0.5");

    // "Later" changes nothing, and the next click asks again.
    click();
    ASSERT_EQ(dialog->shown.size(), 1u);
    EXPECT_EQ(item().title, "Update Available (v1.0.5)");

    // "Update Now" on a package nobody signed: downloading, unresponsive, then offered again.
    dialog->answers = {true};
    click();
    ASSERT_EQ(dialog->shown.size(), 2u);
    drain();
    EXPECT_EQ(item().title, "Downloading Update...");
    EXPECT_FALSE(item().action) << "clicks while downloading must be ignored";
    open_gate();
    ASSERT_TRUE(title_becomes("Update Available (v1.0.5)"));
    EXPECT_TRUE(item().action);
    const auto failed = desktop->notifications().back();
    EXPECT_EQ(failed.subtitle, "Update Failed");
    EXPECT_NE(failed.message.find("refused"), std::string::npos) << failed.message;
    EXPECT_EQ(desktop->quit_calls, 0);
    EXPECT_TRUE(tools.opened(false).empty());

    // A newer release with a good package: the installer gets it and the app quits.
    offer("1.0.6", "good.pkg");
    click();  // answered "Later": the known release stays 1.0.5 until a check says otherwise
    app->event_queue()->post(ControllerEvent::update_available_event("1.0.6", server.base_url() + "/good.pkg"));
    drain();
    EXPECT_EQ(item().title, "Update Available (v1.0.6)");
    dialog->answers = {true};
    click();
    EXPECT_EQ(dialog->shown.back().message,
              "Quillory v1.0.6 is available. The app will download the update, install it, and restart.");
    ASSERT_TRUE(drain_until([&] { return desktop->quit_calls == 1; }));
    EXPECT_EQ(item().title, "Downloading Update...");
    EXPECT_EQ(tools.opened(true).size(), 1u);
}

TEST_F(UpdateMenuTest, AReleaseFoundDuringADownloadRetitlesButLeavesTheItemUnresponsive) {
    build_with_updates(true, false);
    app->event_queue()->post(ControllerEvent::update_available_event("1.0.5", "https://example.invalid/a.pkg"));
    post_and_drain(ControllerEvent::Kind::update_started);
    ASSERT_EQ(item().title, "Downloading Update...");

    app->event_queue()->post(ControllerEvent::update_available_event("1.0.7", "https://example.invalid/b.pkg"));
    drain();
    EXPECT_EQ(item().title, "Update Available (v1.0.7)");
    EXPECT_FALSE(item().action);

    app->event_queue()->post(ControllerEvent::update_failed_event("cut off"));
    drain();
    EXPECT_EQ(item().title, "Update Available (v1.0.7)");
    EXPECT_TRUE(item().action);
}

TEST_F(UpdateMenuTest, WithoutAPackageInstallerTheItemOpensTheReleasePage) {
    offer("1.0.5", "releases/1.0.5");
    build_with_updates(false, false);
    click();
    ASSERT_TRUE(title_becomes("Update Available (v1.0.5)"));

    click();
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_EQ(system->opened_urls, (std::vector<std::string>{server.base_url() + "/releases/1.0.5"}));
    drain();
    EXPECT_EQ(item().title, "Update Available (v1.0.5)");
}

TEST_F(UpdateMenuTest, OnlyTheInstalledCopyChecksByItself) {
    build_with_updates(true, false);
    desktop->advance(std::chrono::hours(4) + std::chrono::seconds(5));
    std::this_thread::sleep_for(200ms);  // time for a check thread, had one been started
    drain();
    EXPECT_EQ(server.requests_handled(), 0);
    EXPECT_EQ(item().title, "Check for Updates");
}

TEST_F(UpdateMenuTest, TheInstalledCopyChecksAfterFiveSecondsAndEveryFourHours) {
    build_with_updates(true, true);
    desktop->advance(4900ms);
    EXPECT_EQ(server.requests_handled(), 0);
    desktop->advance(100ms);
    ASSERT_TRUE(title_becomes("Update Available (v1.0.5)"));
    EXPECT_EQ(server.requests_handled(), 1);

    offer("1.0.6", "good.pkg");
    desktop->advance(std::chrono::hours(4));
    ASSERT_TRUE(title_becomes("Update Available (v1.0.6)"));
    EXPECT_EQ(server.requests_handled(), 2);
    EXPECT_TRUE(desktop->notifications().empty());  // timed checks never notify
}

}  // namespace
}  // namespace quillory::test
