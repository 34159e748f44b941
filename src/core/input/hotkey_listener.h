#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/input/key_listener.h"
#include "core/input/listener_services.h"
#include "core/input/listener_thread.h"
#include "core/platform/key_source.h"

namespace quillory {

// Every hotkey other than Globe, by key name. The right-hand Command, Option and Control
// keys are hold-to-talk keys, watched through flags-changed events of that very key (its
// left twin never counts); the key's own device-dependent bit tells whether it is down, so
// letting it go while the left twin is held ends the recording (events without device bits,
// as software makes them, fall back to the generic bit); F1-F12 are toggles, watched through key-down events: one
// accepted press starts a recording, the next ends it, and a press less than 0.3 s after
// the last accepted one is ignored. Shift held at the start selects voice-command mode,
// except with Right Control. There is no friendly mode. Every callback runs on the
// listening thread.
class HotkeyListener final : public KeyListener {
public:
    static constexpr std::uint64_t _SHIFT_FLAG = key_flags::SHIFT;
    static constexpr std::uint64_t _CTRL_FLAG = key_flags::CONTROL;
    static constexpr std::chrono::milliseconds DEBOUNCE_TIME{300};  // toggle keys only

    // Key name -> macOS virtual key code.
    static const std::map<std::string, std::int64_t, std::less<>> _VK_MAP;
    // Hold key name -> its bit in the flags word; a key listed here is a hold key.
    static const std::map<std::string, std::uint64_t, std::less<>> _MODIFIER_FLAGS;
    // Hold key name -> the device-dependent bits of its own key and of its left twin.
    struct DeviceBits {
        std::uint64_t own = 0;
        std::uint64_t twin = 0;
    };
    static const std::map<std::string, DeviceBits, std::less<>> _DEVICE_FLAGS;

    // Whether a hold key is down in `flags`, given its generic bit and its device bits.
    static bool hold_key_down(std::uint64_t flags, std::uint64_t generic_flag, DeviceBits device);

    // Lower-cases `name` and strips every '<' and '>' from both ends ("<ALT_R>" -> "alt_r").
    static std::string normalise_name(std::string_view name);

    // Uses the first four callbacks only. Logs a warning for a name it does not know;
    // such a listener refuses to start.
    HotkeyListener(const std::string& hotkey, ListenerCallbacks callbacks, ListenerServices services);
    ~HotkeyListener() override;

    void start() override;
    // Returns at once; the listening thread ends within one 0.5 s slice.
    void stop() override;
    // Forgets the running recording; the mode and the last toggle time stay.
    void reset_state() override;

    const std::string& hotkey() const { return _hotkey; }

private:
    struct State;

    const std::string _hotkey;
    std::shared_ptr<State> _state;  // shared with the listening thread
    ListenerThread _thread;
};

}  // namespace quillory
