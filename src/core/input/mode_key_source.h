#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/input/mode_event_channel.h"
#include "core/platform/clock.h"
#include "core/platform/key_source.h"

namespace quillory {

// A key source for the hotkey listeners that turns mode events into the key events the
// configured hotkey would give, so that a desktop shortcut or a control command goes
// through the same state machines as the key itself: the Globe key's debounce and
// modifier rules, a right-hand modifier's hold, an F key's toggle and its debounce.
//
// - press: the hotkey goes down with the mode's modifier (Shift for command, Option for
//   friendly); the listener's own rules decide what that modifier means for this key.
// - release: the hotkey goes up. An F key has nothing to release (its press toggles).
// - toggle: for a hold key, a press when the mode is not held and a release when it is;
//   for an F key, a press each time.
// A press of a mode already held is a repeat and gives nothing, unless the mode has been
// held for longer than `max_hold` (a release that never came): the recording has ended by
// then, so the press counts again.
class ModeKeySource final : public KeySource {
public:
    static constexpr std::chrono::milliseconds SLICE{500};

    ModeKeySource(std::shared_ptr<ModeEventChannel> channel, std::string hotkey, std::uint64_t event_mask,
                  std::shared_ptr<Clock> clock, Clock::duration max_hold);

    bool open() override { return true; }
    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override;
    std::string error() const override { return {}; }

    // What one mode event gives, in order; the listening thread delivers these.
    std::vector<KeyEvent> translate(const ModeEvent& event);

private:
    enum class KeyKind { globe, hold, toggle, unknown };

    std::vector<KeyEvent> _press(HotkeyMode mode);
    std::vector<KeyEvent> _release(HotkeyMode mode);
    std::uint64_t _mode_flags(HotkeyMode mode) const;

    const std::shared_ptr<ModeEventChannel> _channel;
    const std::uint64_t _event_mask;
    const std::shared_ptr<Clock> _clock;
    const Clock::duration _max_hold;
    KeyKind _kind = KeyKind::unknown;
    std::int64_t _keycode = 0;
    std::uint64_t _own_flag = 0;
    std::array<std::optional<Clock::time_point>, 3> _held_since{};  // by mode
};

// Sources for the listener of `hotkey`, all fed by one channel.
KeySourceFactory mode_key_source_factory(std::shared_ptr<ModeEventChannel> channel, std::string hotkey,
                                         std::shared_ptr<Clock> clock, Clock::duration max_hold);

// Sources that deliver both what `keys` sources see and the channel's mode events: the
// keys on the listener's thread, the mode events on a helper thread of the source's own,
// one at a time (the listener's state is guarded by its own lock either way). A source
// of `keys` that cannot open ends both, as it would alone.
KeySourceFactory with_mode_events(KeySourceFactory keys, std::shared_ptr<ModeEventChannel> channel, std::string hotkey,
                                  std::shared_ptr<Clock> clock, Clock::duration max_hold);

}  // namespace quillory
