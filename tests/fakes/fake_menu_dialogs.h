#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/menu_dialogs.h"

namespace quillory::test {

// Scripted answers for the menu's dialogs. `during_prompt` runs while a prompt is "open",
// as the nested event loop of a real modal dialog would.
class FakeMenuDialogs final : public MenuDialogs {
public:
    std::optional<std::string> ask_snippet_trigger() override { return _answer("trigger"); }
    std::optional<std::string> ask_snippet_content(const std::string& trigger) override {
        content_prompts.push_back(trigger);
        return _answer("content");
    }
    bool confirm_snippet_deletion(const std::string& trigger_phrase) override {
        deletion_prompts.push_back(trigger_phrase);
        if (during_prompt) during_prompt();
        return confirm;
    }
    void open_style_rules_window(const std::string& rules, std::function<void(const std::string&)> on_save) override {
        style_windows.push_back(rules);
        save_style_rules = std::move(on_save);
    }

    std::deque<std::optional<std::string>> answers;  // trigger, then content
    bool confirm = true;
    std::function<void()> during_prompt;
    std::vector<std::string> prompts;               // "trigger" / "content", in order
    std::vector<std::string> content_prompts;       // the trigger each content prompt quoted
    std::vector<std::string> deletion_prompts;
    std::vector<std::string> style_windows;         // the rules each window opened with
    std::function<void(const std::string&)> save_style_rules;

private:
    std::optional<std::string> _answer(const std::string& prompt) {
        prompts.push_back(prompt);
        if (during_prompt) during_prompt();
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace quillory::test
