#include "core/onboarding/onboarding.h"

#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace quillory {
namespace {

namespace texts = onboarding_texts;
constexpr const char* APP_NAME = "Quillory";

// Runs one step of the poll's hand-over; a failure is logged and the next step still runs.
template <typename Step>
void logged_step(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        std::cout << "[Permissions] Could not " << what << ": " << e.what() << std::endl;
    } catch (...) {
        std::cout << "[Permissions] Could not " << what << std::endl;
    }
}

}  // namespace

Onboarding::Onboarding(std::shared_ptr<Desktop> desktop, std::shared_ptr<SystemServices> system,
                       std::shared_ptr<HintIslandView> hint_island, OnboardingTexts texts, Stores stores)
    : _desktop(std::move(desktop)),
      _system(std::move(system)),
      _hint_island(std::move(hint_island)),
      _texts(std::move(texts)),
      _stores(std::move(stores)) {}

void Onboarding::open_accessibility_settings() {
    if (_texts.settings_url) {
        _system->open_url(*_texts.settings_url);
        return;
    }
    const std::string problem = _system->accessibility_problem();
    if (problem.empty()) return;  // nothing is missing any more; the poll is switching the hotkey on
    _desktop->alert(_texts.access_title, _texts.access_message_for(problem));
}

void Onboarding::poll_accessibility(OnboardingSubject& subject) {
    try {
        if (!_system->is_accessibility_trusted()) return;
    } catch (const std::exception&) {
        return;  // asked again at the next tick
    }
    if (!subject.has_accessibility()) {
        // Said once, even when the listener needs more than one tick to start.
        std::cout << texts::GRANTED_LOG << std::endl;
        subject.set_has_accessibility(true);
    }
    try {
        subject.start_hotkey_listener();
    } catch (const std::exception& e) {
        std::cout << "[Permissions] Could not start the hotkey listener: " << e.what() << std::endl;
        return;  // the poll goes on and tries again
    } catch (...) {
        std::cout << "[Permissions] Could not start the hotkey listener" << std::endl;
        return;
    }
    subject.stop_accessibility_poll();
    logged_step("remove the permission item", [&] { subject.remove_setup_item(); });
    logged_step("show the hotkey hint", [&] {
        _hint_island->hide();
        _hint_island->show_hotkey_hint(subject.hotkey_hint());
    });
    logged_step("post the notification", [&] { _desktop->notify({APP_NAME, texts::GRANTED, texts::GRANTED_MESSAGE}); });
}

void Onboarding::run_onboarding(OnboardingSubject& subject) {
    const bool first = _stores.is_first_launch && _stores.is_first_launch();
    if (first) _desktop->alert(texts::WELCOME_TITLE, _texts.welcome_message);
    // Quitting closes the open alert unanswered and ends the guide there; cut short, it shows
    // again at the next launch.
    if (!subject.has_accessibility() && !_desktop->quitting()) _permission_step();
    if (!subject.has_groq_key() && !_desktop->quitting()) _key_step(subject);
    if (!first || _desktop->quitting()) return;
    if (_stores.mark_onboarded) _stores.mark_onboarded();
    // Only when the hotkey works and a key is stored is everything really set.
    if (subject.has_groq_key() && subject.has_accessibility()) {
        _desktop->notify({APP_NAME, texts::ALL_SET, _texts.all_set_message});
    }
}

void Onboarding::_permission_step() {
    if (!_texts.settings_url) {
        // Nothing to grant here: say what the X server lacks, unless it has arrived meanwhile.
        const std::string problem = _system->accessibility_problem();
        if (!problem.empty()) _desktop->alert(_texts.access_title, _texts.access_message_for(problem));
        return;
    }
    const bool open = _desktop->alert(_texts.access_title, _texts.access_message_for(""),
                                      AlertButtons{_texts.access_ok, _texts.access_cancel});
    if (!open) return;  // skipped, or the app is quitting
    open_accessibility_settings();
    _desktop->alert(texts::WAITING_TITLE, texts::WAITING_MESSAGE);
}

void Onboarding::_key_step(OnboardingSubject& subject) {
    if (!_desktop->alert(texts::KEY_TITLE, _texts.key_message)) return;  // only quitting says no
    subject.open_settings();
}

}  // namespace quillory
