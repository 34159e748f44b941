/*
 * Turns raw key events for one configured hotkey into press and release callbacks, for dictation
 * or command mode. Right-hand modifiers work by holding: down starts a recording and up ends it.
 * Function keys toggle: one press starts, the next stops. Events arrive through the sink given to
 * the listener thread, pass the key-code filter in _handle_event, and reach the handler for the
 * key's kind, which changes the shared state under its mutex. A recording ends in the mode it
 * began with.
 */
#include "core/input/hotkey_listener.h"

#include <chrono>
#include <mutex>

namespace quillory {

// A name missing here is an unknown hotkey: the listener can be constructed but will not start.
const std::map<std::string, std::int64_t, std::less<>> HotkeyListener::_VK_MAP{
    {"f1", 122},  {"f2", 120},  {"f3", 99},   {"f4", 118}, {"f5", 96},    {"f6", 97},
    {"f7", 98},   {"f8", 100},  {"f9", 101},  {"f10", 109}, {"f11", 103}, {"f12", 111},
    {"cmd_r", 54}, {"alt_r", 61}, {"ctrl_r", 62},
};

// Membership here decides the kind of hotkey: names listed are held, the other names in _VK_MAP
// toggle.
const std::map<std::string, std::uint64_t, std::less<>> HotkeyListener::_MODIFIER_FLAGS{
    {"ctrl_r", key_flags::CONTROL},
    {"alt_r", key_flags::OPTION},
    {"cmd_r", key_flags::COMMAND},
};

const std::map<std::string, HotkeyListener::DeviceBits, std::less<>> HotkeyListener::_DEVICE_FLAGS{
    {"ctrl_r", {key_flags::RIGHT_CONTROL_KEY, key_flags::LEFT_CONTROL_KEY}},
    {"alt_r", {key_flags::RIGHT_OPTION_KEY, key_flags::LEFT_OPTION_KEY}},
    {"cmd_r", {key_flags::RIGHT_COMMAND_KEY, key_flags::LEFT_COMMAND_KEY}},
};

// Tells the hotkey from its twin on the other side of the keyboard, which shares the generic flag.
// If Right Option goes up while Left Option stays down, the generic flag is still set, but only
// the twin's device bit remains, so the answer is "up". The generic flag decides only when the
// event carries neither device bit.
bool HotkeyListener::hold_key_down(std::uint64_t flags, std::uint64_t generic_flag, DeviceBits device) {
    if ((flags & (device.own | device.twin)) != 0) return (flags & device.own) != 0;
    return (flags & generic_flag) != 0;
}

// Lowercases ASCII letters only, whatever the locale, and strips angle brackets from both ends but
// not from the middle: "<Alt_R>" becomes "alt_r", and "<>" becomes an empty string.
std::string HotkeyListener::normalise_name(std::string_view name) {
    std::string lower;
    lower.reserve(name.size());
    for (const char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    const auto first = lower.find_first_not_of("<>");
    if (first == std::string::npos) return {};
    const auto last = lower.find_last_not_of("<>");
    return lower.substr(first, last - first + 1);
}

// Held by shared pointer, and the sink keeps its own copy, so an event handled on the listening
// thread still finds its state after the listener object is gone.
struct HotkeyListener::State {
    State(std::string hotkey_name, ListenerCallbacks callbacks, ListenerServices services_in)
        : hotkey(std::move(hotkey_name)),
          on_press_callback(std::move(callbacks.on_key_press)),
          on_release_callback(std::move(callbacks.on_key_release)),
          on_command_press_callback(std::move(callbacks.on_command_press)),
          on_command_release_callback(std::move(callbacks.on_command_release)),
          services(std::move(services_in)) {
        // Expects a name already normalised, since the map keys are lowercase and without
        // brackets. A toggle key fills in only the key code; an unknown name fills in nothing.
        if (const auto it = _VK_MAP.find(hotkey); it != _VK_MAP.end()) _target_vk = it->second;
        if (const auto it = _MODIFIER_FLAGS.find(hotkey); it != _MODIFIER_FLAGS.end()) _modifier_flag = it->second;
        _own_modifier_flag = _modifier_flag.value_or(0);
        if (const auto it = _DEVICE_FLAGS.find(hotkey); it != _DEVICE_FLAGS.end()) _device_bits = it->second;
    }

    void _handle_event(const KeyEvent& event);
    void _handle_hold_key(std::uint64_t flags);
    void _handle_toggle_key(std::uint64_t flags);
    // The caller must hold the mutex; the two key handlers and reset_state take it themselves.
    void _stop_locked();
    void reset_state();

    const std::string hotkey;
    const std::function<void()> on_press_callback;
    const std::function<void()> on_release_callback;
    const std::function<void()> on_command_press_callback;
    const std::function<void()> on_command_release_callback;
    const ListenerServices services;
    std::optional<std::int64_t> _target_vk;
    std::optional<std::uint64_t> _modifier_flag;
    // The hotkey's own modifier bit (0 for toggle keys).
    std::uint64_t _own_modifier_flag = 0;
    DeviceBits _device_bits;

    // Callbacks run with this mutex held, and it is not recursive, so a callback must not call
    // reset_state on the same thread.
    std::mutex mutex;  // guards everything below
    bool _is_recording = false;
    bool _is_command_mode = false;
    // Absent until the first accepted toggle press, so that press always counts.
    std::optional<Clock::time_point> _last_toggle_time;
};

void HotkeyListener::State::_handle_event(const KeyEvent& event) {
    // Other keys, the left twin of a hold key among them, are none of our business.
    if (!_target_vk || event.keycode != *_target_vk) return;
    // Modifiers report both down and up as flags changes, so a hold key needs only these; a toggle
    // key needs only key-down events, and its release is ignored.
    if (event.type == KeyEvent::Type::flags_changed) {
        if (_modifier_flag) _handle_hold_key(event.flags);
    } else if (event.type == KeyEvent::Type::key_down) {
        if (!_modifier_flag) _handle_toggle_key(event.flags);
    }
}

void HotkeyListener::State::_handle_hold_key(std::uint64_t flags) {
    std::lock_guard lock(mutex);
    const bool down = hold_key_down(flags, *_modifier_flag, _device_bits);
    // Acts only on a change of state: a further "down" while recording, or an "up" with no
    // recording, sends nothing.
    if (down && !_is_recording) {
        _is_recording = true;
        // Shift selects voice-command mode with Right Command and Right Option only.
        const bool shift = (flags & _SHIFT_FLAG) != 0 && _own_modifier_flag != _SHIFT_FLAG &&
                           _own_modifier_flag != _CTRL_FLAG;
        // With no command callback, Shift is ignored and the press starts plain dictation.
        if (shift && on_command_press_callback) {
            _is_command_mode = true;
            services.log("[Hotkey] Command mode recording started");
            on_command_press_callback();
        } else {
            _is_command_mode = false;
            services.log("[Hotkey] Recording started");
            if (on_press_callback) on_press_callback();
        }
    } else if (!down && _is_recording) {
        _stop_locked();
    }
}

void HotkeyListener::State::_handle_toggle_key(std::uint64_t flags) {
    std::lock_guard lock(mutex);
    const auto now = services.clock->now();
    // A dropped press leaves the stored time alone, so the window runs from the last accepted
    // press and a burst of bounces cannot prolong it. A press exactly DEBOUNCE_TIME later counts.
    if (_last_toggle_time && now - *_last_toggle_time < DEBOUNCE_TIME) return;
    _last_toggle_time = now;
    // Matters only when this press starts a recording; a press that stops one goes by the stored
    // mode.
    const bool command = (flags & _SHIFT_FLAG) != 0 && on_command_press_callback;
    if (!_is_recording) {
        _is_recording = true;
        _is_command_mode = command;
        if (command) {
            services.log("[Hotkey] Command mode recording started");
            on_command_press_callback();
        } else {
            services.log("[Hotkey] Recording started");
            if (on_press_callback) on_press_callback();
        }
    } else {
        _stop_locked();
    }
}

// Ends the recording in the mode chosen at its start, whatever the modifiers do now.
void HotkeyListener::State::_stop_locked() {
    // Cleared before the callback, so if that throws, the next press still starts a new recording.
    _is_recording = false;
    if (_is_command_mode) {
        services.log("[Hotkey] Command mode recording stopped");
        if (on_command_release_callback) on_command_release_callback();
    } else {
        services.log("[Hotkey] Recording stopped");
        if (on_release_callback) on_release_callback();
    }
    _is_command_mode = false;
}

// Drops the recording without a release callback. A held key's later "up" then sends nothing, and
// a toggle key's next press starts afresh. The mode may stay stale because each start sets it
// again; the debounce time is kept.
void HotkeyListener::State::reset_state() {
    std::lock_guard lock(mutex);
    _is_recording = false;
}

// The state is built from the normalised _hotkey, so that member must be initialised first. An
// unknown name only logs a warning here, quoting the caller's spelling.
HotkeyListener::HotkeyListener(const std::string& hotkey, ListenerCallbacks callbacks, ListenerServices services)
    : _hotkey(normalise_name(hotkey)),
      _state(std::make_shared<State>(_hotkey, std::move(callbacks), std::move(services))) {
    if (!_state->_target_vk) {
        _state->services.log("[HotkeyListener] WARNING: Unknown hotkey '" + hotkey +
                             "', listener won't match any key");
    }
}

HotkeyListener::~HotkeyListener() = default;

void HotkeyListener::start() {
    if (!_state->_target_vk) {
        _state->services.log("[HotkeyListener] Cannot start — unknown hotkey '" + _hotkey + "'");
        return;
    }
    // The event mask follows the same hold-or-toggle test as _handle_event, and the two must
    // agree, or the key's events would be filtered out.
    _thread.start({
        .key_source = _state->services.key_source,
        .event_mask = _state->_modifier_flag ? key_event_mask::FLAGS_CHANGED : key_event_mask::KEY_DOWN,
        .tag = "[HotkeyListener]",
        .error_line = "[HotkeyListener] ERROR: Failed to create event tap. Grant Accessibility permission.",
        .ready_lines = {"[HotkeyListener] Listening for " + _hotkey + " (vk=" + std::to_string(*_state->_target_vk) +
                        ") — press to toggle recording"},
        .sink = [state = _state](const KeyEvent& event) { state->_handle_event(event); },
        .log = _state->services.log,
    });
}

// Leaves the recording state untouched: a recording in progress gets no release callback from
// here, and reset_state is what forgets it.
void HotkeyListener::stop() { _thread.stop(); }

void HotkeyListener::reset_state() { _state->reset_state(); }

}  // namespace quillory
