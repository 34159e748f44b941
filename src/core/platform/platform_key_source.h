#pragma once

#include "core/platform/key_source.h"

namespace quillory {

// The key-source factory of the platform the program is built for: the Quartz event tap
// on macOS, XInput2 raw key events on X11. Defined by the platform library
// (quillory_platform), not by the core; the executable hands it to make_listener.
KeySourceFactory platform_key_source_factory();

}  // namespace quillory
