#include "core/onboarding/app_onboarding.h"

#include <utility>

#include "core/app/menu/menu_ids.h"
#include "core/app/quillory_app.h"

namespace quillory {
namespace {

// The controller as the guide and the poll see it.
class AppSubject final : public OnboardingSubject {
public:
    explicit AppSubject(QuilloryApp& app) : _app(app) {}

    bool has_accessibility() const override { return _app.has_accessibility(); }
    void set_has_accessibility(bool granted) override { _app.set_has_accessibility(granted); }
    bool has_groq_key() const override {
        const auto key = _app.groq_key();
        return key.has_value() && !key->empty();
    }
    void start_hotkey_listener() override { _app.start_hotkey_listener(); }
    void stop_accessibility_poll() override { _app.stop_accessibility_poll(); }
    void remove_setup_item() override { _app.status_menu().remove(menu_id::SETUP); }
    std::string hotkey_hint() const override { return _app.hotkey_hint(); }
    void open_settings() override { _app._open_settings(); }

private:
    QuilloryApp& _app;
};

}  // namespace

void install_onboarding(ControllerHooks& hooks, std::shared_ptr<Onboarding> onboarding) {
    hooks.poll_accessibility = [onboarding](QuilloryApp& app) {
        AppSubject subject(app);
        onboarding->poll_accessibility(subject);
    };
    hooks.open_accessibility_settings = [onboarding](QuilloryApp&) { onboarding->open_accessibility_settings(); };
    hooks.run_onboarding = [onboarding](QuilloryApp& app) {
        AppSubject subject(app);
        onboarding->run_onboarding(subject);
    };
}

}  // namespace quillory
