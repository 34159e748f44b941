#include "core/platform/platform_package_installer.h"

#include "core/updates/pkgutil_package_installer.h"

#ifndef QUILLORY_MAC_TEAM_ID
#error "QUILLORY_MAC_TEAM_ID must be defined by the build (the QUILLORY_MAC_TEAM_ID cache variable)"
#endif

namespace quillory {

// Packages must carry a Developer ID Installer signature of the Team ID this build was
// configured with. A build without one refuses every package.
std::shared_ptr<PackageInstaller> make_platform_package_installer() {
    PkgutilInstallerSettings settings;
    settings.pkgutil = "/usr/sbin/pkgutil";
    settings.opener = "/usr/bin/open";
    settings.team_id = QUILLORY_MAC_TEAM_ID;
    return std::make_shared<PkgutilPackageInstaller>(settings);
}

}  // namespace quillory
