#include "platform_macos/mac_keyboard.h"

#import <ApplicationServices/ApplicationServices.h>
#import <Carbon/Carbon.h>

#include <stdexcept>

#include "core/insertion/layout_key_code.h"
#include "platform_macos/cf_owned.h"

namespace quillory {
namespace {

// Keyboard-layout data of `source`, or null when it has none (input methods).
const UCKeyboardLayout* layout_of(TISInputSourceRef source) {
    if (!source) return nullptr;
    auto data = static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
    return data ? reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)) : nullptr;
}

// What a key of `layout` types on a key press, alone or with Command held (the modifier
// state is the Carbon modifiers word shifted right by 8 bits).
LayoutTranslate translator_for(const UCKeyboardLayout* layout) {
    const UInt32 keyboard_type = LMGetKbdType();
    return [layout, keyboard_type](std::uint16_t code, bool with_command) -> std::u16string {
        const UInt32 modifiers = with_command ? ((cmdKey >> 8) & 0xFF) : 0;
        UInt32 dead_key_state = 0;
        UniChar chars[4] = {};
        UniCharCount length = 0;
        const OSStatus status = UCKeyTranslate(layout, code, kUCKeyActionDown, modifiers, keyboard_type,
                                               kUCKeyTranslateNoDeadKeysMask, &dead_key_state, 4, &length, chars);
        if (status != noErr) return {};
        return std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length));
    };
}

std::optional<std::uint16_t> key_code_in(TISInputSourceRef source, char letter) {
    const UCKeyboardLayout* layout = layout_of(source);
    if (!layout) return std::nullopt;
    return layout_key_code_for(letter, translator_for(layout));
}

// macOS drops events posted without the Accessibility permission and reports nothing; the
// caller must know, so that it leaves the text where the user can still paste it.
void require_accessibility() {
    if (!AXIsProcessTrusted()) {
        throw std::runtime_error("macOS has not granted Quillory the Accessibility permission, so no keystroke was sent");
    }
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
    require_accessibility();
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
    if (const auto code = key_code_in(current.get(), letter)) return *code;
    CFOwned<TISInputSourceRef> ascii(TISCopyCurrentASCIICapableKeyboardLayoutInputSource());
    if (const auto code = key_code_in(ascii.get(), letter)) return *code;
    return fallback;
}

std::optional<std::uint16_t> mac_key_code_in_layout(const std::string& input_source_id, char letter) {
    CFOwned<CFStringRef> id(CFStringCreateWithCString(kCFAllocatorDefault, input_source_id.c_str(), kCFStringEncodingUTF8));
    if (!id) return std::nullopt;
    const void* keys[] = {kTISPropertyInputSourceID};
    const void* values[] = {id.get()};
    CFOwned<CFDictionaryRef> filter(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                       &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!filter) return std::nullopt;
    CFOwned<CFArrayRef> sources(TISCreateInputSourceList(filter.get(), true));
    if (!sources || CFArrayGetCount(sources.get()) == 0) return std::nullopt;
    auto source = static_cast<TISInputSourceRef>(const_cast<void*>(CFArrayGetValueAtIndex(sources.get(), 0)));
    return key_code_in(source, letter);
}

void MacKeyboard::post_copy() {
    require_accessibility();
    const CGKeyCode letter = mac_key_code_for('c', kVK_ANSI_C);
    const auto down = key_event(letter, true, kCGEventFlagMaskCommand);
    const auto up = key_event(letter, false, kCGEventFlagMaskCommand);
    CGEventPost(kCGHIDEventTap, down.get());
    CGEventPost(kCGHIDEventTap, up.get());
}

void MacKeyboard::post_paste() { post_command_chord(mac_key_code_for('v', kVK_ANSI_V)); }

void MacKeyboard::post_undo() { post_command_chord(mac_key_code_for('z', kVK_ANSI_Z)); }

}  // namespace quillory
