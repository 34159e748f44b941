#pragma once

#include <functional>
#include <memory>

#include "core/onboarding/onboarding_subject.h"
#include "core/onboarding/onboarding_texts.h"
#include "core/platform/desktop.h"
#include "core/platform/system_services.h"
#include "core/ui/hint_island_view.h"

namespace quillory {

// The permission flow and the first-run guide: opens the Accessibility settings, switches the
// hotkey on once the permission arrives (the 2-second poll), and walks a new user through
// the permission and the Groq key once, 1 second after the first launch. Main thread.
class Onboarding {
public:
    struct Stores {
        std::function<bool()> is_first_launch;
        std::function<void()> mark_onboarded;
    };

    Onboarding(std::shared_ptr<Desktop> desktop, std::shared_ptr<SystemServices> system,
               std::shared_ptr<HintIslandView> hint_island, OnboardingTexts texts, Stores stores);

    // The permission item: the Accessibility pane of the system settings; where there is
    // none, an alert that says what is missing.
    void open_accessibility_settings();
    // Every 2 seconds while the permission is missing. Once it is there and the listener has
    // started: the poll stops, the item goes, the warning gives way to the hotkey hint and a
    // notification says so. A listener that fails to start is logged and tried next tick.
    void poll_accessibility(OnboardingSubject& subject);
    // Once, 1 second after start on a first launch (its timer already stopped). A quit while
    // one of its alerts is open ends it unfinished: nothing more opens, the guide is not
    // marked as shown.
    void run_onboarding(OnboardingSubject& subject);

private:
    void _permission_step();
    void _key_step(OnboardingSubject& subject);

    std::shared_ptr<Desktop> _desktop;
    std::shared_ptr<SystemServices> _system;
    std::shared_ptr<HintIslandView> _hint_island;
    OnboardingTexts _texts;
    Stores _stores;
};

}  // namespace quillory
