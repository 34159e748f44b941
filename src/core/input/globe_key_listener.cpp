#include "core/input/globe_key_listener.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace quillory {
namespace {

// "Option+Globe" on macOS, "Alt+Menu" on Linux.
std::string option_and_key(const GlobeKeyNames& names) { return names.option + "+" + names.key; }

}  // namespace

struct GlobeKeyListener::State : std::enable_shared_from_this<State> {
    State(ListenerCallbacks callbacks, ListenerServices services_in)
        : on_press_callback(std::move(callbacks.on_key_press)),
          on_release_callback(std::move(callbacks.on_key_release)),
          on_command_press_callback(std::move(callbacks.on_command_press)),
          on_command_release_callback(std::move(callbacks.on_command_release)),
          on_friendly_press_callback(std::move(callbacks.on_friendly_press)),
          on_friendly_release_callback(std::move(callbacks.on_friendly_release)),
          services(std::move(services_in)) {}

    void _handle_event(const KeyEvent& event);
    void _schedule_release();                         // with the mutex held
    void _handle_release(std::uint64_t generation);
    void _release();                                  // with the mutex held
    void reset_state();

    const std::function<void()> on_press_callback;
    const std::function<void()> on_release_callback;
    const std::function<void()> on_command_press_callback;
    const std::function<void()> on_command_release_callback;
    const std::function<void()> on_friendly_press_callback;
    const std::function<void()> on_friendly_release_callback;
    const ListenerServices services;

    std::mutex mutex;  // guards everything below
    bool _is_pressed = false;
    bool _is_command_mode = false;
    bool _is_friendly_mode = false;
    std::unique_ptr<OneShotTimer> _release_timer;
    // Which release is due. A timer only cancels a release that has not started, so one
    // already under way may still arrive after a new press: it sends nothing unless it is
    // still the one due.
    std::uint64_t _release_generation = 0;
    bool _shift_held = false;
    bool _option_held = false;
    // The Globe key's own last change said it went down, and no change since cleared the bit.
    bool _globe_key_down = false;
};

void GlobeKeyListener::State::_handle_event(const KeyEvent& event) {
    if (event.type != KeyEvent::Type::flags_changed) return;
    const std::uint64_t flags = event.flags;
    std::lock_guard lock(mutex);
    const bool fn_bit = (flags & _FN_FLAG) != 0;
    if (event.keycode == _GLOBE_KEY_CODE || !fn_bit) _globe_key_down = fn_bit;
    const bool globe_down = _globe_key_down;
    _shift_held = (flags & _SHIFT_FLAG) != 0;
    _option_held = (flags & _OPTION_FLAG) != 0;

    if (globe_down) {
        ++_release_generation;  // whatever release is pending or running is no longer due
        if (_release_timer) {
            _release_timer->cancel();
            _release_timer.reset();
        }
        // While Globe stays down the mode chosen at the press stands.
        if (_is_pressed) return;
        _is_pressed = true;
        if (_option_held && on_friendly_press_callback) {
            _is_friendly_mode = true;
            _is_command_mode = false;
            services.log("[Hotkey] Friendly mode started (" + option_and_key(services.names) + " held)");
            on_friendly_press_callback();
        } else if (_shift_held && on_command_press_callback) {
            _is_command_mode = true;
            _is_friendly_mode = false;
            services.log("[Hotkey] Command mode started (Shift+" + services.names.key + " held)");
            on_command_press_callback();
        } else {
            _is_command_mode = false;
            _is_friendly_mode = false;
            services.log("[Hotkey] Recording started (" + services.names.key + " held)");
            if (on_press_callback) on_press_callback();
        }
    } else if (_is_pressed) {
        _schedule_release();
    }
}

void GlobeKeyListener::State::_schedule_release() {
    if (_release_timer) _release_timer->cancel();
    _release_timer.reset();
    const std::uint64_t generation = ++_release_generation;
    try {
        _release_timer = services.timers->start_one_shot(
            std::chrono::milliseconds(_DEBOUNCE_MS),
            [self = shared_from_this(), generation] { self->_handle_release(generation); });
    } catch (const std::exception& e) {
        // No timer (no thread to be had, no memory): release now rather than never.
        services.log(std::string("[Hotkey] Could not schedule the release, releasing now: ") + e.what());
        _release();
    }
}

void GlobeKeyListener::State::_handle_release(std::uint64_t generation) {
    std::lock_guard lock(mutex);
    if (generation != _release_generation) return;  // a newer press or release took over
    _release();
}

void GlobeKeyListener::State::_release() {
    _is_pressed = false;
    _release_timer.reset();
    ++_release_generation;
    // The state is settled before any callback runs, so a failing callback leaves no key
    // marked as held.
    const bool friendly = std::exchange(_is_friendly_mode, false);
    const bool command = std::exchange(_is_command_mode, false);
    if (friendly) {
        services.log("[Hotkey] Friendly mode stopped (" + services.names.key + " released)");
        if (on_friendly_release_callback) on_friendly_release_callback();
    } else if (command) {
        services.log("[Hotkey] Command mode stopped (" + services.names.key + " released)");
        if (on_command_release_callback) on_command_release_callback();
    } else {
        services.log("[Hotkey] Recording stopped (" + services.names.key + " released)");
        if (on_release_callback) on_release_callback();
    }
}

void GlobeKeyListener::State::reset_state() {
    std::lock_guard lock(mutex);
    _is_pressed = false;
}

GlobeKeyListener::GlobeKeyListener(ListenerCallbacks callbacks, ListenerServices services)
    : _state(std::make_shared<State>(std::move(callbacks), std::move(services))) {}

GlobeKeyListener::~GlobeKeyListener() = default;

void GlobeKeyListener::start() {
    const GlobeKeyNames& names = _state->services.names;
    _thread.start({
        .key_source = _state->services.key_source,
        .event_mask = EVENT_MASK,
        .tag = "[GlobeKey]",
        .error_line = "[GlobeKey] ERROR: Failed to create event tap. Grant Accessibility permission.",
        .ready_lines = {"[GlobeKey] In-process " + names.key + " key monitor ready — hold " + names.key + " key to record",
                        "[GlobeKey] Hold Shift+" + names.key + " for AI command mode",
                        "[GlobeKey] Hold " + option_and_key(names) + " for friendly mode"},
        .sink = [state = _state](const KeyEvent& event) { state->_handle_event(event); },
        .log = _state->services.log,
    });
}

void GlobeKeyListener::stop() { _thread.stop(); }

void GlobeKeyListener::reset_state() { _state->reset_state(); }

}  // namespace quillory
