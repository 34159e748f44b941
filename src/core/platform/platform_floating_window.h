#pragma once

#include <cstdint>

// Native touches of the floating indicators' windows, defined once per platform library.
namespace quillory {

// Whether the window system blends translucent windows with what lies under them. Without
// it (a bare X server) a floating window is cut to its capsule shape instead.
bool platform_has_compositor();

// Called with a floating window's native handle (`QWidget::winId`) once it is shown: on
// macOS it lifts the window above floating windows, puts it on every desktop space and
// lets the mouse through; X11 needs nothing beyond the toolkit's window flags.
void platform_prepare_floating_window(std::uintptr_t native_handle);

}  // namespace quillory
