#include "platform_macos/macos_system_services.h"

#import <AppKit/AppKit.h>
#import <ApplicationServices/ApplicationServices.h>
#import <Foundation/Foundation.h>

#include <string>
#include <vector>

#include "core/util/child_process.h"

namespace quillory {
namespace {

// The dialog text travels as a script argument, never inside the script's source, so no
// character of it (quotes, backslashes) can change the script.
constexpr const char* CRASH_DIALOG_SCRIPT[] = {
    "on run argv",
    "display dialog (item 1 of argv) with title \"Quillory Error\" buttons {\"OK\"} "
    "default button \"OK\" with icon stop",
    "end run",
};

// Text that is not valid UTF-8 becomes the empty string.
NSString* to_ns(const std::string& text) {
    NSString* converted = [NSString stringWithUTF8String:text.c_str()];
    return converted != nil ? converted : @"";
}

}  // namespace

bool MacSystemServices::is_accessibility_trusted() { return AXIsProcessTrusted(); }

void MacSystemServices::prompt_accessibility() {
    @autoreleasepool {
        NSDictionary* options = @{(__bridge NSString*)kAXTrustedCheckOptionPrompt : @YES};
        AXIsProcessTrustedWithOptions((__bridge CFDictionaryRef)options);
    }
}

std::string MacSystemServices::frontmost_application_id() {
    @autoreleasepool {
        NSRunningApplication* app = [[NSWorkspace sharedWorkspace] frontmostApplication];
        NSString* bundle = app.bundleIdentifier;
        return bundle ? std::string(bundle.UTF8String) : std::string();
    }
}

void MacSystemServices::open_url(const std::string& url_or_path) {
    @autoreleasepool {
        NSString* text = to_ns(url_or_path);
        NSURL* url = [text hasPrefix:@"/"] ? [NSURL fileURLWithPath:text] : [NSURL URLWithString:text];
        if (url) [[NSWorkspace sharedWorkspace] openURL:url];
    }
}

bool MacSystemServices::open_notification_settings() {
    return spawn_detached({"open", "x-apple.systempreferences:com.apple.preference.notifications"});
}

void MacSystemServices::play_sound_file(const std::filesystem::path& file) { spawn_detached({"afplay", file.string()}); }

void MacSystemServices::play_system_sound(const std::string& name) {
    play_sound_file("/System/Library/Sounds/" + name + ".aiff");
}

bool MacSystemServices::play_file_and_wait(const std::filesystem::path& file) {
    return run_and_wait({"afplay", file.string()});
}

void MacSystemServices::show_crash_dialog(const std::string& text) {
    std::vector<std::string> argv{"osascript"};
    for (const char* line : CRASH_DIALOG_SCRIPT) {
        argv.emplace_back("-e");
        argv.emplace_back(line);
    }
    argv.emplace_back(text);
    run_and_wait(argv);  // a dialog that cannot be shown is ignored
}

}  // namespace quillory
