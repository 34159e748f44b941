#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/insertion/text_insertion.h"

namespace quillory::test {

// Records insertions; the selection and failures are scripted.
class FakeTextInsertion final : public TextInsertion {
public:
    std::string get_selected_text() override {
        ++selection_captures;
        if (!selection_error.empty()) throw std::runtime_error(selection_error);
        return selection;
    }
    void paste_text(const std::string& text, bool add_leading_space) override {
        if (on_paste) on_paste();
        pasted.emplace_back(text, add_leading_space);
    }
    void set_clipboard_content(const std::string& text) override { clipboard.push_back(text); }
    std::string get_clipboard_content() override { return clipboard.empty() ? clipboard_text : clipboard.back(); }
    void undo() override { ++undos; }

    std::string selection;
    std::string selection_error;  // when set, the capture throws it (a refused keystroke)
    std::function<void()> on_paste;  // runs first; may throw or post more events
    int selection_captures = 0;
    std::vector<std::pair<std::string, bool>> pasted;
    std::vector<std::string> clipboard;
    std::string clipboard_text;  // what the clipboard holds before any write
    int undos = 0;
};

}  // namespace quillory::test
