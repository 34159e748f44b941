#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/notifier.h"
#include "core/ui/menu_model.h"

namespace quillory {

// The button titles of a modal alert. Without any it shows a single OK button.
struct AlertButtons {
    std::string ok;      // empty: "OK"
    std::string cancel;  // empty: no Cancel button
};

// The menu-bar application framework: status item, menu, main-thread timers and
// dispatch, notifications, modal dialogs and the run loop. Everything except
// `post_to_main`, `is_main_thread`, `notify` and `notifier` must be called on the main thread.
// A menu or timer handler that throws ends the run loop; `run` then rethrows the failure.
class Desktop {
public:
    using TimerId = std::uint64_t;

    virtual ~Desktop() = default;

    virtual void set_status_image(const std::filesystem::path& image) = 0;
    virtual void set_status_title(const std::string& title) = 0;
    // Shows `menu` as the status menu. Called again after every change of a title, check
    // mark or the tree; an implementation may update the shown menu in place.
    virtual void set_menu(const MenuModel& menu) = 0;

    virtual TimerId start_repeating_timer(std::chrono::milliseconds period, std::function<void()> handler) = 0;
    virtual TimerId start_one_shot_timer(std::chrono::milliseconds delay, std::function<void()> handler) = 0;
    virtual void cancel_timer(TimerId timer) = 0;

    virtual void post_to_main(std::function<void()> work) = 0;
    virtual bool is_main_thread() const = 0;

    // Any thread.
    virtual void notify(const Notification& notification) = 0;
    // Any thread: the notification channel on its own, for workers that may outlive the desktop.
    virtual std::shared_ptr<Notifier> notifier() = 0;

    // A modal alert; true when the user chose OK (or the single button), false when they
    // chose Cancel or the app began to quit while it was open.
    virtual bool alert(const std::string& title, const std::string& message, const AlertButtons& buttons) = 0;
    bool alert(const std::string& title, const std::string& message) { return alert(title, message, AlertButtons{}); }
    // A modal text-input dialog; nullopt when cancelled.
    virtual std::optional<std::string> ask_text(const std::string& title, const std::string& message,
                                                const std::string& default_text, bool secure) = 0;

    // True while a modal dialog or alert of this application is open.
    virtual bool modal_dialog_open() const = 0;

    virtual int run() = 0;
    virtual void quit() = 0;
    // True once the run loop has been asked to end (Quit, a signal, a failing handler): an
    // alert still open was closed unanswered, and a new one returns false at once.
    virtual bool quitting() const = 0;
};

}  // namespace quillory
