#pragma once

#include <memory>

#include "core/app/app_dependencies.h"
#include "core/onboarding/onboarding.h"

namespace quillory {

// Fills the controller's permission-poll, permission-item and first-run-guide hooks with
// `onboarding`, acting on the controller that runs them.
void install_onboarding(ControllerHooks& hooks, std::shared_ptr<Onboarding> onboarding);

}  // namespace quillory
