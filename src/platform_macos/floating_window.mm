// The floating indicators' native touches on macOS.
#import <AppKit/AppKit.h>

#include <algorithm>

#include "core/platform/platform_floating_window.h"

namespace quillory {

// The window server always blends translucent windows.
bool platform_has_compositor() { return true; }

// `native_handle` is the window's content NSView. Above other windows (never below the
// stay-on-top level the toolkit gave it), on every space and over full-screen applications,
// never in the way of the mouse, no shadow around the capsule. The toolkit's collection
// behaviour is added to, not replaced; only bits that cannot go with the added ones go.
void platform_prepare_floating_window(std::uintptr_t native_handle) {
    @autoreleasepool {
        NSView* view = (__bridge NSView*)reinterpret_cast<void*>(native_handle);
        NSWindow* window = view.window;
        if (window == nil) return;
        window.level = std::max<NSWindowLevel>(window.level, NSStatusWindowLevel);
        NSWindowCollectionBehavior behavior = window.collectionBehavior;
        // Bits that AppKit refuses beside the two added below.
        behavior &= ~(NSWindowCollectionBehaviorMoveToActiveSpace | NSWindowCollectionBehaviorFullScreenPrimary |
                      NSWindowCollectionBehaviorFullScreenNone);
        behavior |= NSWindowCollectionBehaviorCanJoinAllSpaces | NSWindowCollectionBehaviorFullScreenAuxiliary;
        window.collectionBehavior = behavior;
        window.ignoresMouseEvents = YES;
        window.opaque = NO;
        window.backgroundColor = NSColor.clearColor;
        window.hasShadow = NO;
    }
}

// AppKit's windows float above the others without taking the focus by themselves.
std::shared_ptr<FloatingLayer> make_platform_floating_layer(const std::string&) { return nullptr; }

}  // namespace quillory
