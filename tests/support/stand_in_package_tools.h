#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/updates/pkgutil_package_installer.h"
#include "support/scratch_dir.h"

namespace quillory::test {

// The Team ID the stand-in tools' "signed" packages carry unless told otherwise.
inline constexpr const char* TEST_TEAM_ID = "ABCDE12345";

// Stand-ins for the two macOS tools the update installer runs, as real programs:
// `pkgutil --check-signature` reports a signature only for a package byte-for-byte equal
// to one signed here (so a flipped byte reads as unsigned), `pkgutil --expand` writes out
// such a package's PackageInfo naming its version, and `open` records the package it was
// started with.
class StandInPackageTools {
public:
    StandInPackageTools();

    // Makes `bytes` a package whose first certificate is `certificate` and which says it
    // installs `version` (the whole PackageInfo when `package_info` is given).
    void sign(const std::string& name, const std::string& bytes, const std::string& certificate,
              const std::string& version = "1.0.5", const std::string& package_info = "");
    // The certificate line of a package signed by our own Team ID.
    static std::string our_certificate() { return std::string("Developer ID Installer: Quillory Labs Ltd (") + TEST_TEAM_ID + ")"; }

    PkgutilInstallerSettings settings() const { return {_dir / "pkgutil", _dir / "open", TEST_TEAM_ID}; }
    // The packages `open` was started with; with `wait`, gives a just-started `open` up to
    // twenty seconds to record its package.
    std::vector<std::string> opened(bool wait) const;

private:
    ScratchDir _scratch;
    std::filesystem::path _dir = _scratch.path();
};

}  // namespace quillory::test
