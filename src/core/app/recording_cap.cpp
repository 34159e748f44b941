#include "core/app/recording_cap.h"

#include <iostream>

namespace quillory {

RecordingCap::RecordingCap(std::shared_ptr<Desktop> desktop, std::chrono::milliseconds limit, std::function<void()> stop)
    : _desktop(std::move(desktop)), _limit(limit), _stop(std::move(stop)) {}

RecordingCap::~RecordingCap() { stopped(); }

void RecordingCap::started() {
    stopped();
    _timer = _desktop->start_one_shot_timer(_limit, [this] {
        _timer.reset();
        std::cout << "[Hotkey] The recording reached its maximum length (" << _limit.count() / 1000.0
                  << " s) without a release; stopping it" << std::endl;
        _stop();
    });
}

void RecordingCap::stopped() {
    if (_timer) _desktop->cancel_timer(*_timer);
    _timer.reset();
}

}  // namespace quillory
