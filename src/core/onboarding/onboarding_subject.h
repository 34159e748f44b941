#pragma once

#include <string>

namespace quillory {

// The controller's state as the permission flow and the first-run guide see it. Main thread.
class OnboardingSubject {
public:
    virtual ~OnboardingSubject() = default;
    virtual bool has_accessibility() const = 0;
    virtual void set_has_accessibility(bool granted) = 0;
    virtual bool has_groq_key() const = 0;
    // Starts the hotkey listener; throws when it could not be started.
    virtual void start_hotkey_listener() = 0;
    virtual void stop_accessibility_poll() = 0;
    // Removes the "Grant Accessibility Permission" item (the separator below it stays).
    virtual void remove_setup_item() = 0;
    // The display label of the current hotkey, for the hint.
    virtual std::string hotkey_hint() const = 0;
    // The settings command: the window with the stored keys.
    virtual void open_settings() = 0;
};

}  // namespace quillory
