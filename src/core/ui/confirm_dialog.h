#pragma once

#include <string>

namespace quillory {

struct ConfirmRequest {
    std::string title;
    std::string message;
    std::string accept_button;  // the default button
    std::string reject_button;
};

// A modal alert with two buttons, shown as plain text. Main thread.
class ConfirmDialog {
public:
    virtual ~ConfirmDialog() = default;
    // True only when the user chose the accept button.
    virtual bool confirm(const ConfirmRequest& request) = 0;
};

}  // namespace quillory
