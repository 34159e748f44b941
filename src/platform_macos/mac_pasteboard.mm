#include "platform_macos/mac_pasteboard.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "core/insertion/pasteboard_items_snapshot.h"

namespace quillory {
namespace {

NSString* const TRANSIENT_TYPE = @"org.nspasteboard.TransientType";
NSString* const CONCEALED_TYPE = @"org.nspasteboard.ConcealedType";

NSString* to_ns(const std::string& text) {
    NSString* converted = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    return converted != nil ? converted : @"";
}

std::string to_std(NSString* text) {
    const char* utf8 = text.UTF8String;
    return utf8 != nullptr ? std::string(utf8) : std::string();
}

NSPasteboard* pasteboard_named(const std::string& name) {
    return name.empty() ? [NSPasteboard generalPasteboard] : [NSPasteboard pasteboardWithName:to_ns(name)];
}

// The items of one pasteboard as they were when first listed: a later write by someone else
// replaces the pasteboard's items, not the ones held here.
class NativePasteboardItems final : public PasteboardItems {
public:
    explicit NativePasteboardItems(NSPasteboard* pasteboard) : _pasteboard(pasteboard) {}

    std::vector<std::vector<std::string>> item_types() override {
        _items = _pasteboard.pasteboardItems;
        std::vector<std::vector<std::string>> types;
        for (NSPasteboardItem* item in _items) {
            types.emplace_back();
            for (NSPasteboardType type in item.types) types.back().push_back(to_std(type));
        }
        return types;
    }

    std::optional<std::string> data(std::size_t item, const std::string& type) override {
        @autoreleasepool {
            if (_items == nil || item >= _items.count) return std::nullopt;
            NSData* bytes = [_items[item] dataForType:to_ns(type)];
            if (bytes == nil) return std::nullopt;
            if (bytes.length == 0) return std::string();
            return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
        }
    }

private:
    NSPasteboard* _pasteboard;
    NSArray<NSPasteboardItem*>* _items = nil;
};

}  // namespace

std::uint64_t mac_pasteboard_change_count(const std::string& pasteboard_name) {
    @autoreleasepool {
        return static_cast<std::uint64_t>([pasteboard_named(pasteboard_name) changeCount]);
    }
}

void mac_set_transient_text(const std::string& text, const std::string& pasteboard_name) {
    BOOL written = NO;
    @autoreleasepool {
        NSString* string = [[NSString alloc] initWithBytes:text.data()
                                                    length:text.size()
                                                  encoding:NSUTF8StringEncoding];
        if (!string) string = @"";  // invalid UTF-8 pastes as nothing rather than failing
        NSPasteboard* pasteboard = pasteboard_named(pasteboard_name);
        [pasteboard declareTypes:@[ NSPasteboardTypeString, TRANSIENT_TYPE, CONCEALED_TYPE ] owner:nil];
        written = [pasteboard setString:string forType:NSPasteboardTypeString];
        [pasteboard setData:[NSData data] forType:TRANSIENT_TYPE];
        [pasteboard setData:[NSData data] forType:CONCEALED_TYPE];
    }
    // Thrown outside the pool, which an exception would otherwise leave undrained.
    if (!written) throw std::runtime_error("the pasteboard refused the text");
}

ClipboardSnapshot mac_pasteboard_snapshot(const SnapshotBudget& budget, const std::string& pasteboard_name) {
    @autoreleasepool {
        NativePasteboardItems items(pasteboard_named(pasteboard_name));
        SystemClock clock;
        return snapshot_pasteboard_items(items, budget, clock);
    }
}

void mac_pasteboard_restore(const ClipboardSnapshot& snapshot, const std::string& pasteboard_name) {
    BOOL written = YES;
    @autoreleasepool {
        NSMutableArray<NSPasteboardItem*>* items = [NSMutableArray arrayWithCapacity:snapshot.items.size()];
        for (const ClipboardItem& saved : snapshot.items) {
            NSPasteboardItem* item = [[NSPasteboardItem alloc] init];
            for (const auto& [type, bytes] : saved.types) {
                [item setData:[NSData dataWithBytes:bytes.data() length:bytes.size()] forType:to_ns(type)];
            }
            [items addObject:item];
        }
        NSPasteboard* pasteboard = pasteboard_named(pasteboard_name);
        [pasteboard clearContents];
        if (items.count > 0) written = [pasteboard writeObjects:items];
    }
    if (!written) throw std::runtime_error("the pasteboard refused the saved items");
}

void mac_release_pasteboard(const std::string& pasteboard_name) {
    @autoreleasepool {
        [[NSPasteboard pasteboardWithName:to_ns(pasteboard_name)] releaseGlobally];
    }
}

}  // namespace quillory
