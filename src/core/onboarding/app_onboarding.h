#pragma once

#include <memory>
#include <optional>

#include "core/app/quillory_app.h"
#include "core/onboarding/onboarding.h"
#include "core/platform/desktop.h"

namespace quillory {

// Runs the permission poll and the first-run guide for a controller: the 2-second poll from
// start while the permission is missing (the hint island shows the warning meanwhile), and
// the guide once, 1 second after a first launch. Main thread; lives no longer than `app`.
class AppOnboarding final : private OnboardingSubject {
public:
    static constexpr std::chrono::milliseconds POLL_PERIOD{2000};
    static constexpr std::chrono::milliseconds GUIDE_DELAY{1000};

    AppOnboarding(QuilloryApp& app, std::shared_ptr<Desktop> desktop, std::shared_ptr<HintIslandView> hint_island,
                  std::shared_ptr<Onboarding> onboarding, bool first_launch);
    ~AppOnboarding() override;
    AppOnboarding(const AppOnboarding&) = delete;
    AppOnboarding& operator=(const AppOnboarding&) = delete;

private:
    bool has_accessibility() const override { return _app.has_accessibility(); }
    void set_has_accessibility(bool granted) override { _app.set_has_accessibility(granted); }
    bool has_groq_key() const override;
    void start_hotkey_listener() override;
    void stop_accessibility_poll() override;
    void remove_setup_item() override {}
    std::string hotkey_hint() const override { return _app.hotkey_hint(); }
    void open_settings() override { _app._open_settings(); }

    QuilloryApp& _app;
    std::shared_ptr<Desktop> _desktop;
    std::shared_ptr<Onboarding> _onboarding;
    std::optional<Desktop::TimerId> _poll_timer;
    std::optional<Desktop::TimerId> _guide_timer;
};

}  // namespace quillory
