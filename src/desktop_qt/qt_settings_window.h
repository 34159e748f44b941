#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "core/settings/settings_form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillory {

// The settings window: two masked key fields with Test buttons and status lines, Save and
// Cancel, on the app's dark palette. Its behaviour is the core's SettingsForm.
class QtSettingsWindow final : public QWidget, public SettingsView {
public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 300;

    QtSettingsWindow(const std::optional<std::string>& groq_key, const std::optional<std::string>& google_key,
                     std::shared_ptr<const KeyTester> tester, MainThreadHandBack::PostToMain post_to_main,
                     SaveKeysCallback on_save);
    ~QtSettingsWindow() override;

    std::string key_text(KeyKind kind) const override;
    void set_status(KeyKind kind, const std::string& text) override;
    void set_test_enabled(KeyKind kind, bool enabled) override;
    void close_window() override;

    // The controls, for tests and screenshots.
    QLineEdit* key_field(KeyKind kind) const;
    QPushButton* test_button(KeyKind kind) const;
    QLabel* status_line(KeyKind kind) const;
    QPushButton* save_button() const { return _save; }
    QPushButton* cancel_button() const { return _cancel; }

private:
    struct KeyRow {
        QLineEdit* field = nullptr;
        QPushButton* test = nullptr;
        QLabel* status = nullptr;
    };
    KeyRow _add_key_row(KeyKind kind, int top_offset, const std::optional<std::string>& stored);
    const KeyRow& _row(KeyKind kind) const { return kind == KeyKind::groq ? _groq : _google; }
    // Runs a button's action; a failure is logged instead of crossing Qt's event loop.
    void _guarded(const char* what, const std::function<void()>& action);

    KeyRow _groq;
    KeyRow _google;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
    std::unique_ptr<SettingsForm> _form;  // built last, destroyed first
};

// At most one settings window: opening while one is visible brings it forward unchanged;
// otherwise a fresh window replaces the previous (closed) one, which is kept until then so a
// key test finishing late still lands in its own window.
class QtSettingsWindows {
public:
    QtSettingsWindows(std::shared_ptr<const KeyTester> tester, MainThreadHandBack::PostToMain post_to_main);
    ~QtSettingsWindows();
    QtSettingsWindows(const QtSettingsWindows&) = delete;
    QtSettingsWindows& operator=(const QtSettingsWindows&) = delete;

    void show_settings_window(const std::optional<std::string>& groq_key,
                              const std::optional<std::string>& google_key, SaveKeysCallback on_save);
    // The open window, or null.
    QtSettingsWindow* active_window() const;

private:
    std::shared_ptr<const KeyTester> _tester;
    MainThreadHandBack::PostToMain _post_to_main;
    std::unique_ptr<QtSettingsWindow> _latest;
};

}  // namespace quillory
