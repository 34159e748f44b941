#include "core/app/microphone_control.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include "core/app/menu/menu_ids.h"

namespace quillory {
namespace {

MicrophonePolicy make_policy(const MicrophoneHooks& hooks) {
    return MicrophonePolicy(hooks.get_mode ? hooks.get_mode() : DEFAULT_MICROPHONE_MODE,
                            hooks.idle_release ? hooks.idle_release() : DEFAULT_MICROPHONE_IDLE_RELEASE);
}

}  // namespace

MicrophoneControl::MicrophoneControl(StatusMenu& menu, Services services)
    : _menu(menu), _services(std::move(services)), _policy(make_policy(_services.hooks)) {
    _set_mode(_policy.mode());
}

// What the recorder and the press path need to know of the mode (the policy already has it).
void MicrophoneControl::_set_mode(MicrophoneMode mode) {
    _services.recorder->listen_between_recordings(_policy.listen_between_recordings());
    _opens_at_press = mode != MicrophoneMode::keep_ready;
}

MicrophoneControl::~MicrophoneControl() { _cancel_timer(); }

void MicrophoneControl::start_up() {
    if (_policy.start_up().open) _services.recorder->start_listening();
    if (_policy.mode() != MicrophoneMode::keep_ready)
        std::cout << "[Audio] Microphone mode " << to_string(_policy.mode()) << ": it opens at the first press"
                  << std::endl;
}

void MicrophoneControl::notice_press() {
    if (!_opens_at_press) return;
    const auto pressed_at = _services.clock->now();
    _services.desktop->post_to_main([weak = weak_from_this(), pressed_at] {
        if (auto self = weak.lock()) self->_press(pressed_at);
    });
}

void MicrophoneControl::_press(Clock::time_point pressed_at) {
    if (_services.press_records && !_services.press_records()) return;
    const auto step = _policy.press();
    _sync_timer();
    if (!step.open) return;
    try {
        _services.recorder->open_for_press(pressed_at);
    } catch (const std::exception& e) {
        // The recording's start tries again and reports what it meets.
        std::cout << "[Audio] Could not open the microphone at the press: " << e.what() << std::endl;
    }
}

void MicrophoneControl::recording_starting() {
    const auto now = _services.clock->now();
    const auto step = _policy.recording_started();
    _sync_timer();
    if (step.open) _services.recorder->open_for_press(now);
}

void MicrophoneControl::recording_ended() {
    const auto now = _services.clock->now();
    _apply(_policy.recording_ended(now));
}

void MicrophoneControl::choose(MicrophoneMode mode) {
    if (_services.hooks.set_mode) _services.hooks.set_mode(mode);
    _menu.check_only(menu_id::MICROPHONE, menu_id::microphone_mode(to_string(mode)));
    const auto now = _services.clock->now();
    const auto step = _policy.choose(mode, now);
    _set_mode(mode);
    std::cout << "[Audio] Microphone mode: " << to_string(mode) << std::endl;
    _apply(step);
}

void MicrophoneControl::_release_due() {
    _release_timer.reset();
    _release_timer_for.reset();
    const auto now = _services.clock->now();
    const auto step = _policy.release_timer_fired(now);
    if (step.close) std::cout << "[Audio] Microphone released after the idle time" << std::endl;
    _apply(step);
}

// Failures are logged, not thrown: the stream state is put right at the next press, whose
// start reports what it meets.
void MicrophoneControl::_apply(MicrophonePolicy::Step step) {
    _sync_timer();
    try {
        if (step.close) _services.recorder->stop_listening();
        if (step.open) _services.recorder->start_listening();
    } catch (const std::exception& e) {
        std::cout << "[Audio] Could not " << (step.open ? "open" : "close") << " the microphone: " << e.what()
                  << std::endl;
    }
}

void MicrophoneControl::_sync_timer() {
    const auto due = _policy.release_at();
    if (due == _release_timer_for) return;
    _cancel_timer();
    if (!due) return;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - _services.clock->now());
    _release_timer_for = due;
    _release_timer = _services.desktop->start_one_shot_timer(
        std::max(delay, std::chrono::milliseconds(0)), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->_release_due();
        });
}

void MicrophoneControl::_cancel_timer() {
    if (_release_timer) _services.desktop->cancel_timer(*_release_timer);
    _release_timer.reset();
    _release_timer_for.reset();
}

}  // namespace quillory
