#pragma once

#include "core/ui/confirm_dialog.h"

namespace quillory {

// The two-button alert as a QMessageBox: plain text, the accept button as the default.
class QtConfirmDialog final : public ConfirmDialog {
public:
    bool confirm(const ConfirmRequest& request) override;
};

}  // namespace quillory
