#pragma once

#include <string>

namespace quillory {

// The start-up failure dialog as a Qt message box titled "Quillory Error" with the stop
// icon and one "OK" button; waits until it is dismissed. Without a display it does
// nothing (the text is already on standard error). Never throws.
void show_qt_crash_dialog(const std::string& text);

}  // namespace quillory
