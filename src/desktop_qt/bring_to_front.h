#pragma once

namespace quillory {

// Makes this application the active one, so that the alert or window it opens next comes up
// in front of the application the user was working in: on macOS a menu-bar application's
// windows otherwise open behind it. Does nothing where raising the window is enough.
// Main thread.
void bring_application_to_front();

}  // namespace quillory
