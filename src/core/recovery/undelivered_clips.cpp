#include "core/recovery/undelivered_clips.h"

#include <utility>

namespace quillory {

UndeliveredClips::Id UndeliveredClips::add(std::vector<std::uint8_t> wav) {
    std::lock_guard lock(_lock);
    const Id id = ++_last;
    _clips.emplace(id, std::move(wav));
    return id;
}

bool UndeliveredClips::remove(Id id) {
    std::lock_guard lock(_lock);
    return _clips.erase(id) > 0;
}

std::vector<std::vector<std::uint8_t>> UndeliveredClips::take_all() {
    std::lock_guard lock(_lock);
    std::vector<std::vector<std::uint8_t>> clips;
    for (auto& [id, wav] : _clips) clips.push_back(std::move(wav));
    _clips.clear();
    return clips;
}

}  // namespace quillory
