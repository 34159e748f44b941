#include "core/settings/main_thread_hand_back.h"

#include <utility>

namespace quillory {

MainThreadHandBack::MainThreadHandBack(PostToMain post_to_main) : _post_to_main(std::move(post_to_main)) {}

bool MainThreadHandBack::post(std::function<void()> work) {
    // Posting under the lock keeps `close` from returning while a post is under way.
    const std::lock_guard lock(_mutex);
    if (!_post_to_main) return false;
    _post_to_main(std::move(work));
    return true;
}

void MainThreadHandBack::close() {
    const std::lock_guard lock(_mutex);
    _post_to_main = nullptr;
}

}  // namespace quillory
