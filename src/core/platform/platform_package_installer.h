#pragma once

#include <memory>

#include "core/platform/package_installer.h"

namespace quillory {

// The platform's update-package installer, defined by the platform library; null where
// updates are not installed from packages (Linux: a new release's page is opened instead).
std::shared_ptr<PackageInstaller> make_platform_package_installer();

}  // namespace quillory
