#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/package_installer.h"
#include "core/services/http_client.h"
#include "core/updates/update_log.h"

namespace quillory {

// A newer release the manifest named: its validated version text and its address (the
// installer package, or on systems without a package installer the release page).
struct Release {
    std::string version;
    std::string url;
    bool operator==(const Release&) const = default;
};

struct UpdaterSettings {
    std::string app_version;   // the running release
    std::string manifest_url;  // https address of releases.json
    std::chrono::milliseconds manifest_timeout{10000};
    std::size_t max_manifest_bytes = 64 * 1024;
    // The package download has no overall time limit: a slow but live download of a large
    // package must finish. A connection that cannot be made, or a transfer that stays below
    // the low speed for the given time, ends it.
    std::chrono::milliseconds download_connect_timeout{10000};
    long download_low_speed_bytes_per_second = 1024;
    std::chrono::seconds download_low_speed_time{60};
    std::size_t max_package_bytes = std::size_t{1} << 30;
    std::filesystem::path temporary_folder;  // empty: the system's temporary folder
};

// Knows the release manifest and the package download; holds no state, so any number of
// threads may use one at once.
class Updater {
public:
    // `installer` is null where updates are not installed from packages (Linux): there a
    // release is only announced and its page opened.
    Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http,
            std::shared_ptr<PackageInstaller> installer, UpdateLog log = UpdateLog::standard());

    bool installs_packages() const { return _installer != nullptr; }
    const UpdateLog& log() const { return _log; }

    // The release the manifest names when it is newer than the running one. Never fails
    // outwards: a failure is logged as "Update check failed: <reason>" and gives nullopt.
    // A manifest with an empty or missing version or address gives nullopt silently.
    // Blocking.
    std::optional<Release> check_for_update() const;

    // Downloads the package at `url` into a fresh private folder, verifies its signature,
    // makes it read-only, refuses it unless the version it names itself is newer than the
    // running one, and hands it to the installer. On success the package and its
    // folder stay for the installer and the caller should end the application. On failure
    // nothing is left behind and UpdateError says why. Blocking.
    void apply_update(const std::string& url) const;

private:
    Release _check() const;

    UpdaterSettings _settings;
    std::shared_ptr<const HttpClient> _http;
    std::shared_ptr<PackageInstaller> _installer;
    UpdateLog _log;
};

}  // namespace quillory
