#pragma once

#include <functional>
#include <memory>

#include "core/platform/desktop.h"

namespace quillory {

// Runs `work` on the main thread: at once when called there, else posted with no delay.
// A posted call reaches `owner` only while it still lives.
template <class Owner>
void on_main_thread(Desktop& desktop, const std::shared_ptr<Owner>& owner, std::function<void(Owner&)> work) {
    if (desktop.is_main_thread()) {
        work(*owner);
        return;
    }
    desktop.post_to_main([weak = std::weak_ptr<Owner>(owner), work = std::move(work)] {
        if (auto alive = weak.lock()) work(*alive);
    });
}

}  // namespace quillory
