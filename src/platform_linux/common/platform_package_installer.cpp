#include "core/platform/platform_package_installer.h"

namespace quillory {

// Linux installs come from the distribution or by hand: nothing is downloaded or run.
std::shared_ptr<PackageInstaller> make_platform_package_installer() { return nullptr; }

}  // namespace quillory
