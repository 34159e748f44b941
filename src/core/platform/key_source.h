#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillory {

// A keyboard event in Quartz terms, whatever the platform: macOS virtual key codes and
// the 64-bit flags word of CGEventFlags.
struct KeyEvent {
    enum class Type { flags_changed, key_down, key_up };
    Type type = Type::key_down;
    std::int64_t keycode = 0;
    std::uint64_t flags = 0;
};

namespace key_flags {
inline constexpr std::uint64_t SHIFT = 1ULL << 17;
inline constexpr std::uint64_t CONTROL = 1ULL << 18;
inline constexpr std::uint64_t OPTION = 1ULL << 19;
inline constexpr std::uint64_t COMMAND = 1ULL << 20;
inline constexpr std::uint64_t SECONDARY_FN = 1ULL << 23;

// Device-dependent bits of the same word, one per physical key, which tell the left and right
// modifier keys apart (the generic bits above stay set while either key of a pair is down).
// Events made by software may carry none of them.
inline constexpr std::uint64_t LEFT_CONTROL_KEY = 0x0001;
inline constexpr std::uint64_t LEFT_SHIFT_KEY = 0x0002;
inline constexpr std::uint64_t RIGHT_SHIFT_KEY = 0x0004;
inline constexpr std::uint64_t LEFT_COMMAND_KEY = 0x0008;
inline constexpr std::uint64_t RIGHT_COMMAND_KEY = 0x0010;
inline constexpr std::uint64_t LEFT_OPTION_KEY = 0x0020;
inline constexpr std::uint64_t RIGHT_OPTION_KEY = 0x0040;
inline constexpr std::uint64_t RIGHT_CONTROL_KEY = 0x2000;
}  // namespace key_flags

// The virtual key code of the Globe (fn) key (kVK_Function); on Linux the Menu key stands in.
inline constexpr std::int64_t GLOBE_KEY_CODE = 63;

// Event masks in Quartz terms: bit n stands for the event type numbered n
// (kCGEventKeyDown 10, kCGEventKeyUp 11, kCGEventFlagsChanged 12).
namespace key_event_mask {
inline constexpr std::uint64_t KEY_DOWN = 1ULL << 10;
inline constexpr std::uint64_t KEY_UP = 1ULL << 11;
inline constexpr std::uint64_t FLAGS_CHANGED = 1ULL << 12;
// Not an event type: asks the source to keep the Globe key from reaching the focused
// application where the platform lets it (on X11 the Menu key that stands in for Globe
// would otherwise open the focused field's context menu). Sources deliver events as before.
inline constexpr std::uint64_t WITHHOLD_GLOBE = 1ULL << 63;

constexpr std::uint64_t of(KeyEvent::Type type) {
    switch (type) {
        case KeyEvent::Type::key_down: return KEY_DOWN;
        case KeyEvent::Type::key_up: return KEY_UP;
        case KeyEvent::Type::flags_changed: return FLAGS_CHANGED;
    }
    return 0;
}
}  // namespace key_event_mask

// Listen-only source of global key events. `run` blocks on the calling thread (the
// listener's own thread), delivering events to `sink`, and returns within one slice
// (0.5 s) after `should_continue` answers false, or at once when the source cannot be
// opened (returning false; `error` then says why).
//
// `open` connects to the platform (creates the event tap, connects to the X server)
// without blocking, so a listener can report readiness before it starts running; `run`
// opens the source itself when `open` was not called. A source is used by one thread
// only and frees every platform handle when destroyed.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool open() = 0;
    virtual bool run(const std::function<void(const KeyEvent&)>& sink,
                     const std::function<bool()>& should_continue) = 0;
    virtual std::string error() const = 0;
};

// Builds a fresh, unopened source that delivers only the event types in `event_mask`
// (see key_event_mask). Each listener thread asks for its own source.
using KeySourceFactory = std::function<std::unique_ptr<KeySource>(std::uint64_t event_mask)>;

}  // namespace quillory
