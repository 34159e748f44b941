#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillory {

// The dialogs the status menu opens. The prompts are modal: they return when the user is
// done. Texts are shown as plain text, never interpreted as markup.
class MenuDialogs {
public:
    virtual ~MenuDialogs() = default;
    // The text typed at the trigger prompt, as typed; nullopt when cancelled.
    virtual std::optional<std::string> ask_snippet_trigger() = 0;
    // The content typed for `trigger`, exactly as typed (several lines allowed); nullopt
    // when cancelled.
    virtual std::optional<std::string> ask_snippet_content(const std::string& trigger) = 0;
    // True only when the user chose "Delete".
    virtual bool confirm_snippet_deletion(const std::string& trigger_phrase) = 0;
    // Shows the style-rules editor filled with `rules` and returns; `on_save` receives the
    // editor's whole text when the user saves. Closing the window discards the edits.
    virtual void open_style_rules_window(const std::string& rules, std::function<void(const std::string&)> on_save) = 0;
};

// Stands in where no dialogs exist: every prompt is cancelled.
class NullMenuDialogs final : public MenuDialogs {
public:
    std::optional<std::string> ask_snippet_trigger() override { return std::nullopt; }
    std::optional<std::string> ask_snippet_content(const std::string&) override { return std::nullopt; }
    bool confirm_snippet_deletion(const std::string&) override { return false; }
    void open_style_rules_window(const std::string&, std::function<void(const std::string&)>) override {}
};

}  // namespace quillory
