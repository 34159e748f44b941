#pragma once

#include "core/app/app_dependencies.h"
#include "core/updates/update_actions.h"

namespace quillory {

// Fills the controller's update hooks: the update item's click and the two timed checks.
// `parts.events` is ignored: each hook reports to the queue of the controller it runs for.
void install_update_hooks(ControllerHooks& hooks, UpdateParts parts);

}  // namespace quillory
