#pragma once

#include <memory>

#include "core/ui/menu_dialogs.h"
#include "desktop_qt/style_rules_window.h"

namespace quillory {

// The status menu's dialogs on Qt: the snippet prompts, the deletion question and the
// style-rules window. Main thread only; needs a QApplication.
class QtMenuDialogs final : public MenuDialogs {
public:
    QtMenuDialogs();
    ~QtMenuDialogs() override;
    QtMenuDialogs(const QtMenuDialogs&) = delete;
    QtMenuDialogs& operator=(const QtMenuDialogs&) = delete;

    std::optional<std::string> ask_snippet_trigger() override;
    std::optional<std::string> ask_snippet_content(const std::string& trigger) override;
    bool confirm_snippet_deletion(const std::string& trigger_phrase) override;
    // One window at a time: opening again closes the earlier one (its edits are discarded,
    // as by its close box) and shows a new one filled from `rules`.
    void open_style_rules_window(const std::string& rules, std::function<void(const std::string&)> on_save) override;

    // For tests: the open style-rules window, or nullptr.
    StyleRulesWindow* style_rules_window() const { return _style_window.get(); }

private:
    std::unique_ptr<StyleRulesWindow> _style_window;
};

}  // namespace quillory
