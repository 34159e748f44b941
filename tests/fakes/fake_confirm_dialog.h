#pragma once

#include <deque>
#include <vector>

#include "core/ui/confirm_dialog.h"

namespace quillory::test {

// Records every alert and answers with the scripted choices in turn (reject when none left).
class FakeConfirmDialog final : public ConfirmDialog {
public:
    bool confirm(const ConfirmRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> answers;
    std::vector<ConfirmRequest> shown;
};

}  // namespace quillory::test
