#pragma once

#include "core/platform/clock.h"
#include "core/platform/system_services.h"

namespace quillory {

// The start-up permission check: asks once, otherwise shows the system prompt and polls
// ten times a second apart (waiting through `clock`). True when the permission is held at
// the end; a failing check counts as no permission.
bool _check_accessibility(SystemServices& system, Clock& clock);

}  // namespace quillory
