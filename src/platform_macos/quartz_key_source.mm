#include "platform_macos/quartz_key_source.h"

#import <ApplicationServices/ApplicationServices.h>
#include <CoreFoundation/CoreFoundation.h>

#include <optional>

#include "core/platform/platform_key_source.h"
#include "platform_macos/cf_owned.h"

namespace quillory {

constexpr CFTimeInterval SLICE_SECONDS = 0.5;

struct QuartzKeySource::Tap {
    std::uint64_t event_mask = 0;
    CFOwned<CFMachPortRef> port;
    CFOwned<CFRunLoopSourceRef> source;
    CFOwned<CFRunLoopRef> run_loop;  // retained: the loop the source was added to
    const std::function<void(const KeyEvent&)>* sink = nullptr;  // set while running
    std::string error;
};

namespace {

std::optional<KeyEvent::Type> key_event_type(CGEventType type) {
    switch (type) {
        case kCGEventFlagsChanged: return KeyEvent::Type::flags_changed;
        case kCGEventKeyDown: return KeyEvent::Type::key_down;
        case kCGEventKeyUp: return KeyEvent::Type::key_up;
        default: return std::nullopt;
    }
}

// Runs on the listening thread, inside CFRunLoopRunInMode. Listen-only: the event is
// always handed back unchanged.
CGEventRef on_tap_event(CGEventTapProxy /*proxy*/, CGEventType type, CGEventRef event, void* user_info) {
    auto* tap = static_cast<QuartzKeySource::Tap*>(user_info);
    if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
        if (tap->port) CGEventTapEnable(tap->port.get(), true);
        // Key changes while the tap was off are lost, a release among them would leave a key
        // marked as held: hand over the modifiers as they are now.
        if ((tap->event_mask & key_event_mask::FLAGS_CHANGED) != 0 && tap->sink && *tap->sink) {
            KeyEvent now;
            now.type = KeyEvent::Type::flags_changed;
            now.flags = static_cast<std::uint64_t>(CGEventSourceFlagsState(kCGEventSourceStateCombinedSessionState));
            try {
                (*tap->sink)(now);
            } catch (...) {
                // Nothing may unwind through the system's callback frames.
            }
        }
        return event;
    }
    const auto key_type = key_event_type(type);
    if (!key_type || !tap->sink || !*tap->sink) return event;
    KeyEvent key;
    key.type = *key_type;
    key.keycode = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
    key.flags = static_cast<std::uint64_t>(CGEventGetFlags(event));
    try {
        (*tap->sink)(key);
    } catch (...) {
        // Nothing may unwind through the system's callback frames.
    }
    return event;
}

}  // namespace

QuartzKeySource::QuartzKeySource(std::uint64_t event_mask) : _tap(std::make_unique<Tap>()) {
    // Listen-only: the Globe key always reaches the focused application on macOS.
    _tap->event_mask = event_mask & ~key_event_mask::WITHHOLD_GLOBE;
}

QuartzKeySource::~QuartzKeySource() {
    if (_tap->run_loop && _tap->source) {
        CFRunLoopRemoveSource(_tap->run_loop.get(), _tap->source.get(), kCFRunLoopCommonModes);
    }
    if (_tap->port) {
        CGEventTapEnable(_tap->port.get(), false);
        CFMachPortInvalidate(_tap->port.get());
    }
}

bool QuartzKeySource::open() {
    if (_tap->port) return true;
    _tap->error.clear();
    CFMachPortRef port = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                                          static_cast<CGEventMask>(_tap->event_mask), &on_tap_event, _tap.get());
    if (!port) {
        _tap->error = "Quartz: the event tap could not be created";
        return false;
    }
    _tap->port.reset(port);
    CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port, 0);
    if (!source) {
        CFMachPortInvalidate(port);
        _tap->port.reset();
        _tap->error = "Quartz: the event tap has no run-loop source";
        return false;
    }
    _tap->source.reset(source);
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRetain(loop);
    _tap->run_loop.reset(loop);
    CFRunLoopAddSource(loop, source, kCFRunLoopCommonModes);
    CGEventTapEnable(port, true);
    return true;
}

bool QuartzKeySource::run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) {
    if (!_tap->port && !open()) return false;
    _tap->sink = &sink;
    while (should_continue()) {
        const CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, SLICE_SECONDS, false);
        if (result == kCFRunLoopRunFinished) {
            // The loop has no source left (the tap's port is gone): it would return at once,
            // every time, and spin the processor.
            _tap->sink = nullptr;
            _tap->error = "Quartz: the event tap stopped (its run-loop source is gone); no more keys are heard";
            return false;
        }
    }
    _tap->sink = nullptr;
    return true;
}

std::string QuartzKeySource::error() const { return _tap->error; }

KeySourceFactory platform_key_source_factory() {
    return [](std::uint64_t event_mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<QuartzKeySource>(event_mask);
    };
}

}  // namespace quillory
