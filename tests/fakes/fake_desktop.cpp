#include "fakes/fake_desktop.h"

#include <utility>

namespace quillory::test {

void FakeNotifier::notify(const Notification& notification) {
    {
        std::lock_guard lock(_mutex);
        _notifications.push_back(notification);
    }
    _changed.notify_all();
}

std::vector<Notification> FakeNotifier::all() const {
    std::lock_guard lock(_mutex);
    return _notifications;
}

bool FakeNotifier::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _notifications.size() >= count; });
}

void FakeDesktop::set_status_image(const std::filesystem::path& image) {
    status = Status{image, std::nullopt};
    status_history.push_back(status);
}

void FakeDesktop::set_status_title(const std::string& title) {
    status = Status{std::nullopt, title};
    status_history.push_back(status);
}

void FakeDesktop::set_menu(const MenuModel& new_menu) {
    menu = new_menu;
    ++menu_updates;
}

Desktop::TimerId FakeDesktop::start_repeating_timer(std::chrono::milliseconds period, std::function<void()> handler) {
    timers[_next_timer] = Timer{period, true, false, std::move(handler), _now + period};
    return _next_timer++;
}

Desktop::TimerId FakeDesktop::start_one_shot_timer(std::chrono::milliseconds delay, std::function<void()> handler) {
    timers[_next_timer] = Timer{delay, false, false, std::move(handler), _now + delay};
    return _next_timer++;
}

void FakeDesktop::cancel_timer(TimerId timer) {
    if (auto it = timers.find(timer); it != timers.end()) it->second.cancelled = true;
}

void FakeDesktop::post_to_main(std::function<void()> work) {
    std::lock_guard lock(_posted_mutex);
    posted.push_back(std::move(work));
}

bool FakeDesktop::alert(const std::string& title, const std::string& message, const AlertButtons& buttons) {
    alerts.emplace_back(title, message);
    alert_buttons.push_back(buttons);
    if (quitting()) return false;
    const bool ok = !answer_alert || answer_alert(title);
    return ok && !quitting();  // a quit while it was open leaves it unanswered
}

std::optional<std::string> FakeDesktop::ask_text(const std::string&, const std::string&, const std::string&, bool) {
    if (scripted_answers.empty()) return std::nullopt;
    auto answer = scripted_answers.front();
    scripted_answers.pop_front();
    return answer;
}

int FakeDesktop::run() {
    ++run_calls;
    return 0;
}

void FakeDesktop::fire_repeating(std::chrono::milliseconds period) {
    for (auto& [id, timer] : timers) {
        if (timer.repeating && !timer.cancelled && timer.interval == period) timer.handler();
    }
}

void FakeDesktop::run_posted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(_posted_mutex);
        work = std::move(posted);
        posted.clear();
    }
    for (auto& item : work) item();
}

std::size_t FakeDesktop::live_timer_count(std::chrono::milliseconds interval, bool repeating) const {
    std::size_t count = 0;
    for (const auto& [id, timer] : timers) {
        if (!timer.cancelled && timer.repeating == repeating && timer.interval == interval) ++count;
    }
    return count;
}

void FakeDesktop::advance(std::chrono::milliseconds duration) {
    const auto target = _now + duration;
    for (;;) {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second.cancelled || it->second.due > target) continue;
            if (next == timers.end() || it->second.due < next->second.due) next = it;
        }
        if (next == timers.end()) break;
        _now = next->second.due;
        Timer& timer = next->second;
        if (timer.repeating) {
            timer.due += timer.interval;
        } else {
            timer.cancelled = true;
        }
        const auto handler = timer.handler;  // the handler may start timers and so move the map
        handler();
    }
    _now = target;
}

std::size_t FakeDesktop::live_timers() const {
    std::size_t count = 0;
    for (const auto& [id, timer] : timers) count += timer.cancelled ? 0 : 1;
    return count;
}

}  // namespace quillory::test
