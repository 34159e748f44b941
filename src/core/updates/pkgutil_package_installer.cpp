#include "core/updates/pkgutil_package_installer.h"

#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/updates/package_info.h"
#include "core/updates/pkgutil_verdict.h"
#include "core/updates/update_error.h"
#include "core/util/child_process.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MAX_PACKAGE_INFO_BYTES = 64 * 1024;

std::string read_package_info(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > MAX_PACKAGE_INFO_BYTES) throw UpdateError("the package's description cannot be read");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A flat package holds its PackageInfo at the top; a product archive one per component.
std::vector<fs::path> package_infos(const fs::path& expanded) {
    if (fs::is_regular_file(fs::symlink_status(expanded / "PackageInfo"))) return {expanded / "PackageInfo"};
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(expanded, error), end; !error && it != end; it.increment(error)) {
        const fs::path info = it->path() / "PackageInfo";
        if (it->path().extension() == ".pkg" && fs::is_regular_file(fs::symlink_status(info))) found.push_back(info);
    }
    return found;
}

struct RemovedAtExit {
    fs::path folder;
    ~RemovedAtExit() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace

PkgutilPackageInstaller::PkgutilPackageInstaller(PkgutilInstallerSettings settings)
    : _settings(std::move(settings)) {}

void PkgutilPackageInstaller::verify(const std::filesystem::path& package) {
    const CapturedRun run = run_and_capture({_settings.pkgutil.string(), "--check-signature", package.string()});
    if (!run.started) throw UpdateError("could not run " + _settings.pkgutil.string() + " to check the package");
    const SignatureVerdict verdict = read_pkgutil_verdict(run.exit_code, run.output, _settings.team_id);
    if (!verdict.trusted) throw UpdateError("The update package was refused: " + verdict.reason + ".");
}

std::string PkgutilPackageInstaller::package_version(const fs::path& package) {
    // Expanded beside the package, in the update's private folder; gone again on return.
    const RemovedAtExit expanded{package.parent_path() / (package.stem().string() + "-expanded")};
    const CapturedRun run = run_and_capture({_settings.pkgutil.string(), "--expand", package.string(), expanded.folder.string()});
    if (!run.started) throw UpdateError("could not run " + _settings.pkgutil.string() + " to read the package");
    if (run.exit_code != 0) throw UpdateError("The update package could not be read.");
    std::set<std::string> versions;
    for (const fs::path& info : package_infos(expanded.folder)) versions.insert(read_package_info_version(read_package_info(info)));
    if (versions.empty()) throw UpdateError("The update package does not name its version.");
    if (versions.size() > 1) throw UpdateError("The update package names more than one version.");
    return *versions.begin();
}

void PkgutilPackageInstaller::open(const std::filesystem::path& package) {
    verify(package);
    if (_settings.opener.empty() || !_settings.opener.is_absolute() ||
        !spawn_detached({_settings.opener.string(), package.string()})) {
        throw UpdateError("Could not start the installer.");
    }
}

}  // namespace quillory
