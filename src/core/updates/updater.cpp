#include "core/updates/updater.h"

#include <system_error>
#include <utility>

#include "core/updates/https_address.h"
#include "core/updates/release_manifest.h"
#include "core/updates/update_error.h"
#include "core/updates/update_folder.h"
#include "core/updates/version.h"

namespace quillory {
namespace {

constexpr const char* PACKAGE_FILE_NAME = "Quillory.pkg";

bool is_success(int status) { return status >= 200 && status <= 299; }

std::filesystem::path temporary_root(const UpdaterSettings& settings) {
    if (!settings.temporary_folder.empty()) return settings.temporary_folder;
    std::error_code error;
    auto root = std::filesystem::temp_directory_path(error);
    if (error) throw UpdateError("There is no temporary folder for the update: " + error.message());
    return root;
}

void make_read_only(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace,
                                 error);
    if (error) throw UpdateError("Could not protect the downloaded package: " + error.message());
}

}  // namespace

Updater::Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http,
                 std::shared_ptr<PackageInstaller> installer, UpdateLog log)
    : _settings(std::move(settings)), _http(std::move(http)), _installer(std::move(installer)), _log(std::move(log)) {}

std::optional<Release> Updater::check_for_update() const {
    try {
        Release release = _check();
        if (release.version.empty()) return std::nullopt;
        return release;
    } catch (const std::exception& failure) {
        _log.warning(std::string("Update check failed: ") + failure.what());
    } catch (...) {
        _log.warning("Update check failed: unknown error");
    }
    return std::nullopt;
}

// An empty Release means "no newer release"; failures throw.
Release Updater::_check() const {
    if (!is_safe_https_address(_settings.manifest_url)) {
        throw UpdateError("the manifest address is not an https address");
    }
    HttpOptions options;
    options.timeout = _settings.manifest_timeout;
    options.follow_redirects = false;
    options.https_only = true;
    options.max_body_bytes = _settings.max_manifest_bytes;
    const HttpResponse response = _http->get(_settings.manifest_url, {}, options);
    if (!is_success(response.status)) {
        throw UpdateError("the manifest request was answered with status " + std::to_string(response.status));
    }
    const ReleaseManifest manifest = read_release_manifest(response.body);
    if (manifest.version.empty() || manifest.url.empty()) return {};
    const ReleaseVersion offered = _parse_version(manifest.version);
    const ReleaseVersion running = _parse_version(_settings.app_version);
    if (!is_safe_https_address(manifest.url)) {
        throw UpdateError("the manifest's address for version " + offered.text + " is not an https address");
    }
    if (offered <= running) return {};
    return {offered.text, manifest.url};
}

void Updater::apply_update(const std::string& url) const {
    if (!_installer) throw UpdateError("This system does not install update packages.");
    if (!is_safe_https_address(url)) throw UpdateError("The update address is not an https address.");
    UpdateFolder folder(temporary_root(_settings));
    const auto package = folder.path() / PACKAGE_FILE_NAME;
    _log.information("Downloading update from " + url);

    HttpOptions options;
    options.timeout = std::chrono::milliseconds::zero();
    options.connect_timeout = _settings.download_connect_timeout;
    options.low_speed_bytes_per_second = _settings.download_low_speed_bytes_per_second;
    options.low_speed_time = _settings.download_low_speed_time;
    options.follow_redirects = true;
    options.https_only = true;
    options.max_body_bytes = _settings.max_package_bytes;
    HttpResponse response;
    try {
        response = _http->download_to_file(url, {}, package, options);
    } catch (const TransportError& failure) {
        throw UpdateError(std::string("The download failed: ") + failure.what());
    }
    if (!is_success(response.status)) {
        throw UpdateError("The download was answered with status " + std::to_string(response.status) + ".");
    }
    make_read_only(package);
    _installer->verify(package);
    // What gets installed is what the signed package says it is, whatever the manifest
    // claimed: an old release we once signed must not come back as a downgrade.
    const ReleaseVersion packaged = _parse_version(_installer->package_version(package));
    const ReleaseVersion running = _parse_version(_settings.app_version);
    if (packaged <= running) {
        throw UpdateError("The update package holds version " + packaged.text + ", which is not newer than this one (" +
                          running.text + ").");
    }
    _log.information("Launching PKG installer");
    _installer->open(package);  // verifies once more right before the installer sees it
    folder.keep();
    _log.information("Exiting for update install");
}

}  // namespace quillory
