#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <thread>

#include "core/platform/desktop.h"
#include "desktop_qt/closable_notifier.h"
#include "desktop_qt/main_thread_queue.h"
#include "desktop_qt/qt_menu.h"

namespace quillory {

// The menu-bar application framework on Qt: a tray icon with the status menu, QTimers on
// the main thread, queued calls for `post_to_main`, message boxes and input dialogs.
// Needs a QApplication that outlives it; build it on the main thread.
class QtDesktop final : public Desktop {
public:
    QtDesktop();
    ~QtDesktop() override;
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    void set_status_image(const std::filesystem::path& image) override;
    void set_status_title(const std::string& title) override;
    void set_menu(const MenuModel& menu) override;

    TimerId start_repeating_timer(std::chrono::milliseconds period, std::function<void()> handler) override;
    TimerId start_one_shot_timer(std::chrono::milliseconds delay, std::function<void()> handler) override;
    void cancel_timer(TimerId timer) override;

    void post_to_main(std::function<void()> work) override;
    bool is_main_thread() const override;

    void notify(const Notification& notification) override;
    std::shared_ptr<Notifier> notifier() override;

    using Desktop::alert;
    // A message box that stays above other windows; Escape chooses Cancel when there is one.
    bool alert(const std::string& title, const std::string& message, const AlertButtons& buttons) override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& message,
                                        const std::string& default_text, bool secure) override;

    bool modal_dialog_open() const override;
    int run() override;
    void quit() override;
    bool quitting() const override { return _quitting; }

    // For tests and diagnostics: what the tray shows.
    QSystemTrayIcon& tray() { return _tray; }
    QMenu* status_menu() const { return _menu.menu(); }
    bool has_live_timer(TimerId timer) const { return _timers.count(timer) > 0; }

private:
    TimerId _start_timer(std::chrono::milliseconds interval, bool single_shot, std::function<void()> handler);
    // Runs a handler from the event loop: a failure ends the run loop and `run` rethrows it.
    void _guarded(const std::function<void()>& handler);
    void _show_tray();

    std::thread::id _main_thread;
    QObject _context;  // the parent of the timers
    MainThreadQueue _posted;  // work from `post_to_main`
    QSystemTrayIcon _tray;
    QtMenu _menu;
    std::shared_ptr<ClosableNotifier> _notifier;
    std::map<TimerId, QTimer*> _timers;  // owned by `_context`
    TimerId _next_timer = 1;
    std::exception_ptr _failure;
    bool _quitting = false;
    std::unique_ptr<QObject> _quit_watcher;  // sets `_quitting` when the application is asked to quit
};

}  // namespace quillory
