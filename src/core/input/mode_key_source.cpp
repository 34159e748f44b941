#include "core/input/mode_key_source.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "core/input/hotkey_listener.h"

namespace quillory {
namespace {

// The key code macOS gives the Globe (fn) key; the Globe listener looks at flags only.
constexpr std::int64_t GLOBE_KEYCODE = 63;

std::size_t index_of(HotkeyMode mode) { return static_cast<std::size_t>(mode); }

}  // namespace

ModeKeySource::ModeKeySource(std::shared_ptr<ModeEventChannel> channel, std::string hotkey, std::uint64_t event_mask,
                             std::shared_ptr<Clock> clock, Clock::duration max_hold)
    : _channel(std::move(channel)), _event_mask(event_mask), _clock(std::move(clock)), _max_hold(max_hold) {
    const std::string name = HotkeyListener::normalise_name(hotkey);
    if (name == "globe" || name == "fn") {
        _kind = KeyKind::globe;
        _keycode = GLOBE_KEYCODE;
        _own_flag = key_flags::SECONDARY_FN;
    } else if (const auto key = HotkeyListener::_VK_MAP.find(name); key != HotkeyListener::_VK_MAP.end()) {
        _keycode = key->second;
        const auto modifier = HotkeyListener::_MODIFIER_FLAGS.find(name);
        _kind = modifier == HotkeyListener::_MODIFIER_FLAGS.end() ? KeyKind::toggle : KeyKind::hold;
        if (_kind == KeyKind::hold) _own_flag = modifier->second;
    }
}

bool ModeKeySource::run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) {
    while (should_continue()) {
        const auto event = _channel->wait_next(SLICE);
        if (!event) continue;
        for (const KeyEvent& key : translate(*event)) {
            if ((_event_mask & key_event_mask::of(key.type)) != 0) sink(key);
        }
    }
    return true;
}

std::vector<KeyEvent> ModeKeySource::translate(const ModeEvent& event) {
    if (_kind == KeyKind::unknown) return {};
    switch (event.action) {
        case ModeEvent::Action::press: return _press(event.mode);
        case ModeEvent::Action::release: return _release(event.mode);
        case ModeEvent::Action::toggle:
            if (_kind == KeyKind::toggle) {
                _held_since[index_of(event.mode)].reset();
                return _press(event.mode);
            }
            return _held_since[index_of(event.mode)] ? _release(event.mode) : _press(event.mode);
    }
    return {};
}

std::vector<KeyEvent> ModeKeySource::_press(HotkeyMode mode) {
    auto& held_since = _held_since[index_of(mode)];
    const auto now = _clock->now();
    if (held_since && now - *held_since <= _max_hold) return {};
    held_since = now;
    const std::uint64_t flags = _own_flag | _mode_flags(mode);
    if (_kind == KeyKind::toggle) return {KeyEvent{KeyEvent::Type::key_down, _keycode, flags}};
    return {KeyEvent{KeyEvent::Type::flags_changed, _keycode, flags}};
}

std::vector<KeyEvent> ModeKeySource::_release(HotkeyMode mode) {
    auto& held_since = _held_since[index_of(mode)];
    if (!held_since) return {};
    held_since.reset();
    if (_kind == KeyKind::toggle) return {KeyEvent{KeyEvent::Type::key_up, _keycode, 0}};
    return {KeyEvent{KeyEvent::Type::flags_changed, _keycode, 0}};
}

std::uint64_t ModeKeySource::_mode_flags(HotkeyMode mode) const {
    switch (mode) {
        case HotkeyMode::dictate: return 0;
        case HotkeyMode::command: return key_flags::SHIFT;
        case HotkeyMode::friendly: return key_flags::OPTION;
    }
    return 0;
}

KeySourceFactory mode_key_source_factory(std::shared_ptr<ModeEventChannel> channel, std::string hotkey,
                                         std::shared_ptr<Clock> clock, Clock::duration max_hold) {
    return [channel = std::move(channel), hotkey = std::move(hotkey), clock = std::move(clock),
            max_hold](std::uint64_t event_mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<ModeKeySource>(channel, hotkey, event_mask, clock, max_hold);
    };
}

}  // namespace quillory

namespace quillory {
namespace {

class MergedKeySource final : public KeySource {
public:
    MergedKeySource(std::unique_ptr<KeySource> keys, std::unique_ptr<ModeKeySource> modes)
        : _keys(std::move(keys)), _modes(std::move(modes)) {}

    bool open() override { return _keys && _keys->open(); }

    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override {
        if (!_keys) return false;
        std::mutex delivering;
        const auto deliver = [&](const KeyEvent& event) {
            std::lock_guard lock(delivering);
            sink(event);
        };
        std::atomic<bool> keys_done{false};
        std::thread modes([&] { _modes->run(deliver, [&] { return !keys_done.load() && should_continue(); }); });
        const bool ran = _keys->run(deliver, should_continue);
        // The keys' platform connection (and any grab it holds) goes at once; the helper
        // ends within its slice.
        _keys_error = _keys->error();
        _keys.reset();
        keys_done = true;
        modes.join();
        return ran;
    }

    std::string error() const override { return _keys ? _keys->error() : _keys_error; }

private:
    std::unique_ptr<KeySource> _keys;
    std::unique_ptr<ModeKeySource> _modes;
    std::string _keys_error;
};

}  // namespace

KeySourceFactory with_mode_events(KeySourceFactory keys, std::shared_ptr<ModeEventChannel> channel, std::string hotkey,
                                  std::shared_ptr<Clock> clock, Clock::duration max_hold) {
    return [keys = std::move(keys), channel = std::move(channel), hotkey = std::move(hotkey), clock = std::move(clock),
            max_hold](std::uint64_t event_mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<MergedKeySource>(keys(event_mask),
                                                 std::make_unique<ModeKeySource>(channel, hotkey, event_mask, clock, max_hold));
    };
}

}  // namespace quillory
