#pragma once

#include <filesystem>
#include <string>

#include "core/platform/package_installer.h"

namespace quillory {

struct PkgutilInstallerSettings {
    std::filesystem::path pkgutil = "/usr/sbin/pkgutil";
    std::filesystem::path opener = "/usr/bin/open";
    std::string team_id;  // the developer identity packages must be signed by
};

// Verifies with `pkgutil --check-signature` (its output read by read_pkgutil_verdict), reads
// the package's own version from the PackageInfo that `pkgutil --expand` writes out, and
// opens with `open`; both tools by absolute path, never through PATH.
class PkgutilPackageInstaller final : public PackageInstaller {
public:
    explicit PkgutilPackageInstaller(PkgutilInstallerSettings settings);
    void verify(const std::filesystem::path& package) override;
    std::string package_version(const std::filesystem::path& package) override;
    void open(const std::filesystem::path& package) override;

private:
    PkgutilInstallerSettings _settings;
};

}  // namespace quillory
