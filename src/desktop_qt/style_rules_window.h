#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QPlainTextEdit;

namespace quillory {

// The "Response Style Rules" editor: a small dark window with the rules in an editor and a
// Save button. Save hands the whole text to `on_save` and closes; the close box discards.
// Object names for tests: "editor", "save".
class StyleRulesWindow final : public QWidget {
public:
    StyleRulesWindow(const std::string& rules, std::function<void(const std::string&)> on_save);

private:
    void _save();

    QPlainTextEdit* _editor = nullptr;
    std::function<void(const std::string&)> _on_save;
};

}  // namespace quillory
