#include "core/settings/settings_form.h"

#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include "core/settings/settings_texts.h"

namespace quillory {

SettingsForm::SettingsForm(SettingsView& view, std::shared_ptr<const KeyTester> tester,
                           MainThreadHandBack::PostToMain post_to_main, SaveKeysCallback on_save)
    : _view(view),
      _tester(std::move(tester)),
      _hand_back(std::make_shared<MainThreadHandBack>(std::move(post_to_main))),
      _on_save(std::move(on_save)) {}

SettingsForm::~SettingsForm() { _hand_back->close(); }

void SettingsForm::test_key(KeyKind kind) {
    const std::string key = trim_key(_view.key_text(kind));
    if (key.empty()) {
        _view.set_status(kind, settings_texts::enter_key_first(kind));
        return;
    }
    if (!is_usable_key(key)) {
        _view.set_status(kind, settings_texts::UNUSABLE_KEY);
        return;
    }
    _view.set_status(kind, settings_texts::TESTING);
    _view.set_test_enabled(kind, false);

    std::weak_ptr<int> alive = _alive;
    auto deliver = [this, alive, kind](std::string text) {
        return [this, alive, kind, text = std::move(text)] {
            if (alive.lock()) _show_result(kind, text);
        };
    };
    try {
        // The thread holds copies of the key and shared ownership of what it uses, never the form.
        std::thread([tester = _tester, hand_back = _hand_back, key, kind, deliver] {
            std::string text;
            try {
                text = tester->test(kind, key);
            } catch (...) {
                text = settings_texts::connection_error("unknown error");
            }
            try {
                hand_back->post(deliver(std::move(text)));
            } catch (const std::exception& e) {
                std::cout << "[Settings] Could not report a key test: " << e.what() << '\n';
            } catch (...) {
            }
        }).detach();
    } catch (const std::exception& e) {
        _show_result(kind, settings_texts::connection_error(e.what()));
    }
}

void SettingsForm::_show_result(KeyKind kind, const std::string& text) {
    // The outcome, never the key: the texts name only statuses and addresses.
    std::cout << "[Settings] " << (kind == KeyKind::groq ? "Groq" : "Google") << " key test: " << text << std::endl;
    _view.set_status(kind, text);
    _view.set_test_enabled(kind, true);
}

void SettingsForm::save() {
    const std::string groq = trim_key(_view.key_text(KeyKind::groq));
    const std::string google = trim_key(_view.key_text(KeyKind::google));
    bool usable = true;
    for (const auto& [kind, key] : {std::pair{KeyKind::groq, &groq}, std::pair{KeyKind::google, &google}}) {
        if (!key->empty() && !is_usable_key(*key)) {
            _view.set_status(kind, settings_texts::UNUSABLE_KEY);
            usable = false;
        }
    }
    if (!usable) return;
    if (_on_save) _on_save(groq, google);
    _view.close_window();
}

void SettingsForm::cancel() { _view.close_window(); }

}  // namespace quillory
