#include "platform_macos/mac_pasteboard.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <stdexcept>

namespace quillory {
namespace {

NSString* const TRANSIENT_TYPE = @"org.nspasteboard.TransientType";
NSString* const CONCEALED_TYPE = @"org.nspasteboard.ConcealedType";

}  // namespace

std::uint64_t mac_pasteboard_change_count() {
    @autoreleasepool {
        return static_cast<std::uint64_t>([[NSPasteboard generalPasteboard] changeCount]);
    }
}

void mac_set_transient_text(const std::string& text) {
    BOOL written = NO;
    @autoreleasepool {
        NSString* string = [[NSString alloc] initWithBytes:text.data()
                                                    length:text.size()
                                                  encoding:NSUTF8StringEncoding];
        if (!string) string = @"";  // invalid UTF-8 pastes as nothing rather than failing
        NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
        [pasteboard declareTypes:@[ NSPasteboardTypeString, TRANSIENT_TYPE, CONCEALED_TYPE ] owner:nil];
        written = [pasteboard setString:string forType:NSPasteboardTypeString];
        [pasteboard setData:[NSData data] forType:TRANSIENT_TYPE];
        [pasteboard setData:[NSData data] forType:CONCEALED_TYPE];
    }
    // Thrown outside the pool, which an exception would otherwise leave undrained.
    if (!written) throw std::runtime_error("the pasteboard refused the text");
}

}  // namespace quillory
