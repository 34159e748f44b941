#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/settings/key_tester.h"
#include "core/settings/main_thread_hand_back.h"
#include "core/settings/settings_view.h"

namespace quillory {

// Receives the keys the user saved (Groq first, Google second), trimmed; either may be empty.
using SaveKeysCallback = std::function<void(const std::string& groq_key, const std::string& google_key)>;

// What the settings window does: key tests on worker threads, Save and Cancel. Lives on the
// main thread inside its window; a test that finishes after the form is gone changes nothing.
class SettingsForm {
public:
    SettingsForm(SettingsView& view, std::shared_ptr<const KeyTester> tester,
                 MainThreadHandBack::PostToMain post_to_main, SaveKeysCallback on_save);
    ~SettingsForm();
    SettingsForm(const SettingsForm&) = delete;
    SettingsForm& operator=(const SettingsForm&) = delete;

    // The Test buttons: the status line says "Testing key..." and the button stays disabled
    // until the result arrives.
    void test_key(KeyKind kind);
    // Save refuses keys that could not be used (status line, window stays open); otherwise it
    // hands both trimmed keys to the callback and closes the window.
    void save();
    void cancel();

private:
    void _show_result(KeyKind kind, const std::string& text);

    SettingsView& _view;
    std::shared_ptr<const KeyTester> _tester;
    std::shared_ptr<MainThreadHandBack> _hand_back;
    SaveKeysCallback _on_save;
    // Results posted to the main thread check this is still alive before touching the view.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace quillory
