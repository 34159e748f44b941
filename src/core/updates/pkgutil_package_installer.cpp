#include "core/updates/pkgutil_package_installer.h"

#include <utility>

#include "core/updates/pkgutil_verdict.h"
#include "core/updates/update_error.h"
#include "core/util/child_process.h"
#include "core/util/child_process.h"

namespace quillory {

PkgutilPackageInstaller::PkgutilPackageInstaller(PkgutilInstallerSettings settings)
    : _settings(std::move(settings)) {}

void PkgutilPackageInstaller::verify(const std::filesystem::path& package) {
    const CapturedRun run = run_and_capture({_settings.pkgutil.string(), "--check-signature", package.string()});
    if (!run.started) throw UpdateError("could not run " + _settings.pkgutil.string() + " to check the package");
    const SignatureVerdict verdict = read_pkgutil_verdict(run.exit_code, run.output, _settings.team_id);
    if (!verdict.trusted) throw UpdateError("The update package was refused: " + verdict.reason + ".");
}

void PkgutilPackageInstaller::open(const std::filesystem::path& package) {
    verify(package);
    if (_settings.opener.empty() || !_settings.opener.is_absolute() ||
        !spawn_detached({_settings.opener.string(), package.string()})) {
        throw UpdateError("Could not start the installer.");
    }
}

}  // namespace quillory
