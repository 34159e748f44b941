#include "desktop_qt/bring_to_front.h"

#import <AppKit/AppKit.h>

namespace quillory {

void bring_application_to_front() {
    @autoreleasepool {
        if (@available(macOS 14.0, *)) {
            [NSApp activate];
        } else {
            [NSApp activateIgnoringOtherApps:YES];
        }
    }
}

}  // namespace quillory
