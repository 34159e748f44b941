#pragma once

#include <filesystem>
#include <string>

namespace quillory {

// Checks and opens a downloaded update package with the system's installer. Only systems
// that install updates from packages (macOS) have one.
class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;
    // Throws UpdateError with the reason unless the package carries a valid signature of the
    // developer identity this build trusts.
    virtual void verify(const std::filesystem::path& package) = 0;
    // The version the package itself says it installs (not what any manifest claims), as
    // written. Throws UpdateError when the package does not say.
    virtual std::string package_version(const std::filesystem::path& package) = 0;
    // Verifies the package once more, then starts the installer on it without waiting.
    // Throws UpdateError when the package is refused or the installer cannot start.
    virtual void open(const std::filesystem::path& package) = 0;
};

}  // namespace quillory
