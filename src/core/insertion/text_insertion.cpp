#include "core/insertion/text_insertion.h"

#include <iostream>

namespace quillory {

std::string NullTextInsertion::get_selected_text() { return {}; }

void NullTextInsertion::paste_text(const std::string&, bool) {
    std::cout << "[Paste] Text insertion is not available on this platform yet\n";
}

void NullTextInsertion::set_clipboard_content(const std::string&) {
    std::cout << "[Paste] Clipboard access is not available on this platform yet\n";
}

std::string NullTextInsertion::get_clipboard_content() { return {}; }

void NullTextInsertion::undo() {}

}  // namespace quillory
