#pragma once

#include <cstdint>
#include <functional>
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
}  // namespace key_flags

// Listen-only source of global key events. `run` blocks on the calling thread (the
// listener's own thread), delivering events to `sink`, and returns within one slice
// (0.5 s) after `should_continue` answers false, or at once when the source cannot be
// opened (returning false; `error` then says why).
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool run(const std::function<void(const KeyEvent&)>& sink,
                     const std::function<bool()>& should_continue) = 0;
    virtual std::string error() const = 0;
};

}  // namespace quillory
