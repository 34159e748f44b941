#include "desktop_qt/bring_to_front.h"

namespace quillory {

// The window manager brings a raised and activated window to the front by itself.
void bring_application_to_front() {}

}  // namespace quillory
