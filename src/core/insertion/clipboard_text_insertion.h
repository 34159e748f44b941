#pragma once

#include <memory>
#include <string>

#include "core/insertion/clipboard_text_inserter.h"
#include "core/insertion/text_insertion.h"

namespace quillory {

// The controller's text insertion, carried out by the clipboard-borrowing inserter.
class ClipboardTextInsertion final : public TextInsertion {
public:
    explicit ClipboardTextInsertion(std::shared_ptr<ClipboardTextInserter> inserter)
        : _inserter(std::move(inserter)) {}

    std::string get_selected_text() override { return _inserter->get_selected_text(); }
    void paste_text(const std::string& text, bool add_leading_space) override {
        _inserter->paste_text(text, add_leading_space);
    }
    void set_clipboard_content(const std::string& text) override { _inserter->set_clipboard_content(text); }
    std::string get_clipboard_content() override { return _inserter->get_clipboard_content(); }
    void undo() override { _inserter->undo(); }

private:
    std::shared_ptr<ClipboardTextInserter> _inserter;
};

}  // namespace quillory
