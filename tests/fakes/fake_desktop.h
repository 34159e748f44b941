#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/desktop.h"

namespace quillory::test {

// Records notifications from any thread and lets a test wait for them.
class FakeNotifier final : public Notifier {
public:
    void notify(const Notification& notification) override;
    std::vector<Notification> all() const;
    // Waits until at least `count` notifications arrived; false after `timeout`.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Notification> _notifications;
};

// A desktop that records every call. Timers never fire by themselves: `fire_timer` and
// `fire_repeating` run them on the calling thread, which plays the main thread.
class FakeDesktop final : public Desktop {
public:
    struct Timer {
        std::chrono::milliseconds interval{0};
        bool repeating = false;
        bool cancelled = false;
        std::function<void()> handler;
        std::chrono::milliseconds due{0};  // virtual time of the next firing (see `advance`)
    };
    // The status item as last set: an image path or a title.
    struct Status {
        std::optional<std::filesystem::path> image;
        std::optional<std::string> title;
    };

    void set_status_image(const std::filesystem::path& image) override;
    void set_status_title(const std::string& title) override;
    void set_menu(const MenuModel& menu) override;
    TimerId start_repeating_timer(std::chrono::milliseconds period, std::function<void()> handler) override;
    TimerId start_one_shot_timer(std::chrono::milliseconds delay, std::function<void()> handler) override;
    void cancel_timer(TimerId timer) override;
    void post_to_main(std::function<void()> work) override;
    // Every thread counts as the main thread unless `main_thread` names one.
    bool is_main_thread() const override { return !main_thread || *main_thread == std::this_thread::get_id(); }
    void notify(const Notification& notification) override { _notifier->notify(notification); }
    std::shared_ptr<Notifier> notifier() override { return _notifier; }
    using Desktop::alert;
    // Records the alert and answers with `answer_alert` (OK when it is not set); false once
    // quitting, like an alert that the quit closed.
    bool alert(const std::string& title, const std::string& message, const AlertButtons& buttons) override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& message,
                                        const std::string& default_text, bool secure) override;
    bool modal_dialog_open() const override { return modal_open; }
    int run() override;
    void quit() override { ++quit_calls; }
    bool quitting() const override { return quit_calls > 0; }

    // Runs every live repeating timer with this period once (e.g. one 50 ms drain tick).
    void fire_repeating(std::chrono::milliseconds period);
    void run_posted();
    std::vector<Notification> notifications() const { return _notifier->all(); }
    FakeNotifier& fake_notifier() { return *_notifier; }
    std::size_t live_timer_count(std::chrono::milliseconds interval, bool repeating) const;
    // Virtual time: moves `now` forward by `duration`, firing every timer that falls due on
    // the way in deadline order (a one-shot once, a repeating one every interval). Timers
    // started by a handler count from that handler's moment.
    void advance(std::chrono::milliseconds duration);
    std::chrono::milliseconds now() const { return _now; }
    std::size_t live_timers() const;

    Status status;
    std::vector<Status> status_history;
    MenuModel menu;
    int menu_updates = 0;
    std::map<TimerId, Timer> timers;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<AlertButtons> alert_buttons;  // one per alert, in order
    // The user's answer to an alert, by its title; may act meanwhile (the alert is modal).
    std::function<bool(const std::string& title)> answer_alert;
    std::deque<std::optional<std::string>> scripted_answers;
    std::vector<std::function<void()>> posted;  // `post_to_main` may come from any thread
    bool modal_open = false;
    int run_calls = 0;
    int quit_calls = 0;
    std::optional<std::thread::id> main_thread;

private:
    std::mutex _posted_mutex;
    TimerId _next_timer = 1;
    std::chrono::milliseconds _now{0};
    std::shared_ptr<FakeNotifier> _notifier = std::make_shared<FakeNotifier>();
};

}  // namespace quillory::test
