#include "core/app/event_drain_timer.h"

#include <utility>

namespace quillory {

EventDrainTimer::EventDrainTimer(std::shared_ptr<Desktop> desktop, std::chrono::milliseconds period,
                                 std::function<bool()> drain)
    : _desktop(std::move(desktop)), _period(period), _drain(std::move(drain)) {}

void EventDrainTimer::wake() {
    if (std::this_thread::get_id() == _main_thread) {
        _start();
        return;
    }
    _desktop->post_to_main([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->_start();
    });
}

void EventDrainTimer::stop() {
    _stopped = true;
    if (_timer) _desktop->cancel_timer(*std::exchange(_timer, std::nullopt));
}

void EventDrainTimer::_start() {
    if (_stopped || _timer) return;
    _timer = _desktop->start_repeating_timer(_period, [this] { _tick(); });
}

void EventDrainTimer::_tick() {
    if (_drain() && _timer) _desktop->cancel_timer(*std::exchange(_timer, std::nullopt));
}

}  // namespace quillory
