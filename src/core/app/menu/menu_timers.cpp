#include "core/app/menu/menu_timers.h"

#include <utility>

namespace quillory {
namespace {

void run(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace

MenuTimers::MenuTimers(std::shared_ptr<Desktop> desktop) : _desktop(std::move(desktop)) {}

MenuTimers::~MenuTimers() {
    for (auto* timer : {&_accessibility_timer, &_onboarding_timer, &_update_initial_timer, &_update_timer}) {
        _cancel(*timer);
    }
}

void MenuTimers::start(const Plan& plan, Actions actions) {
    _actions = std::move(actions);
    if (plan.poll_accessibility) {
        _accessibility_timer =
            _desktop->start_repeating_timer(ACCESSIBILITY_POLL_PERIOD, [this] { run(_actions.poll_accessibility); });
    }
    if (plan.first_launch) {
        _onboarding_timer = _desktop->start_one_shot_timer(ONBOARDING_DELAY, [this] {
            _onboarding_timer.reset();
            run(_actions.run_onboarding);
        });
    }
    // Run from a development tree, updates are checked only when the user asks.
    if (plan.check_updates) {
        _update_initial_timer = _desktop->start_one_shot_timer(INITIAL_UPDATE_CHECK_DELAY, [this] {
            _update_initial_timer.reset();
            run(_actions.initial_update_check);
        });
        _update_timer = _desktop->start_repeating_timer(
            std::chrono::duration_cast<std::chrono::milliseconds>(UPDATE_CHECK_PERIOD),
            [this] { run(_actions.periodic_update_check); });
    }
}

void MenuTimers::stop_accessibility_poll() { _cancel(_accessibility_timer); }

void MenuTimers::_cancel(std::optional<Desktop::TimerId>& timer) {
    if (timer) _desktop->cancel_timer(*std::exchange(timer, std::nullopt));
}

}  // namespace quillory
