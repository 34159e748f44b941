#pragma once

#include "core/app/menu/key_wording.h"
#include "core/platform/clock.h"
#include "core/platform/system_services.h"

namespace quillory {

// The start-up permission check: asks once, otherwise shows the system prompt and polls
// ten times a second apart (waiting through `clock`). True when the permission is held at
// the end; a failing check counts as no permission. The log names the prompt in the
// platform's words (`wording`).
bool _check_accessibility(SystemServices& system, Clock& clock,
                          const KeyWording& wording = KeyWording::for_platform(Platform::macos));

}  // namespace quillory
