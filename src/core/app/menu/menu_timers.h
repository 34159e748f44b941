#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/desktop.h"

namespace quillory {

// The timers the menu starts with: the permission poll while the permission is missing,
// the first-launch guide, and the update checks of the installed application. Main thread
// only; every timer still running is cancelled when this goes.
class MenuTimers {
public:
    static constexpr auto ACCESSIBILITY_POLL_PERIOD = std::chrono::seconds(2);
    static constexpr auto ONBOARDING_DELAY = std::chrono::seconds(1);
    static constexpr auto INITIAL_UPDATE_CHECK_DELAY = std::chrono::seconds(5);
    static constexpr auto UPDATE_CHECK_PERIOD = std::chrono::hours(4);

    // Which timers run.
    struct Plan {
        bool poll_accessibility = false;  // the permission is missing
        bool first_launch = false;
        bool check_updates = false;  // the installed application, not a development tree
    };
    // What each timer runs.
    struct Actions {
        std::function<void()> poll_accessibility;
        std::function<void()> run_onboarding;
        std::function<void()> initial_update_check;
        std::function<void()> periodic_update_check;
    };

    explicit MenuTimers(std::shared_ptr<Desktop> desktop);
    ~MenuTimers();
    MenuTimers(const MenuTimers&) = delete;
    MenuTimers& operator=(const MenuTimers&) = delete;

    void start(const Plan& plan, Actions actions);
    // Stops the permission poll (once the permission has arrived).
    void stop_accessibility_poll();

private:
    void _cancel(std::optional<Desktop::TimerId>& timer);

    std::shared_ptr<Desktop> _desktop;
    Actions _actions;
    std::optional<Desktop::TimerId> _accessibility_timer;
    std::optional<Desktop::TimerId> _onboarding_timer;
    std::optional<Desktop::TimerId> _update_initial_timer;
    std::optional<Desktop::TimerId> _update_timer;
};

}  // namespace quillory
