#include "platform_macos/mac_keyboard.h"

#import <ApplicationServices/ApplicationServices.h>
#import <Carbon/Carbon.h>

#include <stdexcept>

#include "platform_macos/cf_owned.h"

namespace quillory {
namespace {

// The copy chord's key: the C key's position, sent whatever the layout.
constexpr CGKeyCode COPY_KEY_CODE = 8;

// Keyboard-layout data of `source`, or null when it has none (input methods).
const UCKeyboardLayout* layout_of(TISInputSourceRef source) {
    if (!source) return nullptr;
    auto data = static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
    return data ? reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)) : nullptr;
}

// The key code whose unmodified press types `letter` in `layout`, or -1.
int find_key_code(const UCKeyboardLayout* layout, char letter) {
    const UInt32 keyboard_type = LMGetKbdType();
    for (UInt16 code = 0; code < 128; ++code) {
        UInt32 dead_key_state = 0;
        UniChar chars[4] = {};
        UniCharCount length = 0;
        const OSStatus status = UCKeyTranslate(layout, code, kUCKeyActionDown, 0, keyboard_type,
                                               kUCKeyTranslateNoDeadKeysMask, &dead_key_state, 4, &length, chars);
        if (status == noErr && length == 1 && chars[0] == static_cast<UniChar>(letter)) return code;
    }
    return -1;
}

CFOwned<CGEventRef> key_event(CGKeyCode code, bool down, CGEventFlags flags) {
    CFOwned<CGEventRef> event(CGEventCreateKeyboardEvent(nullptr, code, down));
    if (!event) throw std::runtime_error("cannot create a keyboard event");
    // The flags word is replaced, not added to: modifiers the user still holds must not
    // turn the chord into another one.
    CGEventSetFlags(event.get(), flags);
    return event;
}

void post_command_chord(CGKeyCode letter) {
    const auto command_down = key_event(kVK_Command, true, kCGEventFlagMaskCommand);
    const auto letter_down = key_event(letter, true, kCGEventFlagMaskCommand);
    const auto letter_up = key_event(letter, false, kCGEventFlagMaskCommand);
    const auto command_up = key_event(kVK_Command, false, 0);
    CGEventPost(kCGHIDEventTap, command_down.get());
    CGEventPost(kCGHIDEventTap, letter_down.get());
    CGEventPost(kCGHIDEventTap, letter_up.get());
    CGEventPost(kCGHIDEventTap, command_up.get());
}

}  // namespace

std::uint16_t mac_key_code_for(char letter, std::uint16_t fallback) {
    // The layout in use first; with an input method (Japanese, Chinese) in front, the ASCII
    // layout it types through.
    CFOwned<TISInputSourceRef> current(TISCopyCurrentKeyboardLayoutInputSource());
    if (const UCKeyboardLayout* layout = layout_of(current.get())) {
        const int code = find_key_code(layout, letter);
        if (code >= 0) return static_cast<std::uint16_t>(code);
    }
    CFOwned<TISInputSourceRef> ascii(TISCopyCurrentASCIICapableKeyboardLayoutInputSource());
    if (const UCKeyboardLayout* layout = layout_of(ascii.get())) {
        const int code = find_key_code(layout, letter);
        if (code >= 0) return static_cast<std::uint16_t>(code);
    }
    return fallback;
}

void MacKeyboard::post_copy() {
    const auto down = key_event(COPY_KEY_CODE, true, kCGEventFlagMaskCommand);
    const auto up = key_event(COPY_KEY_CODE, false, kCGEventFlagMaskCommand);
    CGEventPost(kCGHIDEventTap, down.get());
    CGEventPost(kCGHIDEventTap, up.get());
}

void MacKeyboard::post_paste() { post_command_chord(mac_key_code_for('v', kVK_ANSI_V)); }

void MacKeyboard::post_undo() { post_command_chord(mac_key_code_for('z', kVK_ANSI_Z)); }

}  // namespace quillory
