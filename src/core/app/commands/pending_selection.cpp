#include "core/app/commands/pending_selection.h"

#include <utility>

namespace quillory {

PendingSelection::PendingSelection(std::string text) {
    std::promise<std::string> ready;
    ready.set_value(std::move(text));
    _future = ready.get_future().share();
}

PendingSelection::PendingSelection(std::shared_future<std::string> future) : _future(std::move(future)) {}

std::string PendingSelection::get() const {
    try {
        return _future.get();
    } catch (const std::future_error&) {
        return {};  // the capture was dropped before it ran
    }
}

SelectionCapture::SelectionCapture() : _future(_promise.get_future().share()) {}

void SelectionCapture::deliver(std::string text) { _promise.set_value(std::move(text)); }

}  // namespace quillory
