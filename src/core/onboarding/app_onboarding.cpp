#include "core/onboarding/app_onboarding.h"

#include <stdexcept>
#include <utility>

namespace quillory {

AppOnboarding::AppOnboarding(QuilloryApp& app, std::shared_ptr<Desktop> desktop,
                             std::shared_ptr<HintIslandView> hint_island, std::shared_ptr<Onboarding> onboarding,
                             bool first_launch)
    : _app(app), _desktop(std::move(desktop)), _onboarding(std::move(onboarding)) {
    if (!_app.has_accessibility()) {
        if (hint_island) hint_island->show_permission_warning();
        _poll_timer = _desktop->start_repeating_timer(POLL_PERIOD, [this] { _onboarding->poll_accessibility(*this); });
    }
    if (first_launch) {
        _guide_timer = _desktop->start_one_shot_timer(GUIDE_DELAY, [this] {
            _guide_timer.reset();
            _onboarding->run_onboarding(*this);
        });
    }
}

AppOnboarding::~AppOnboarding() {
    if (_poll_timer) _desktop->cancel_timer(*_poll_timer);
    if (_guide_timer) _desktop->cancel_timer(*_guide_timer);
}

bool AppOnboarding::has_groq_key() const {
    const auto key = _app.groq_key();
    return key.has_value() && !key->empty();
}

void AppOnboarding::start_hotkey_listener() {
    const auto listener = _app.hotkey_listener();
    if (!listener) throw std::runtime_error("no hotkey listener was built");
    listener->start();
}

void AppOnboarding::stop_accessibility_poll() {
    if (_poll_timer) _desktop->cancel_timer(*std::exchange(_poll_timer, std::nullopt));
}

}  // namespace quillory
