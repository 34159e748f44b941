#include "core/recovery/dictation_recovery.h"

#include <algorithm>
#include <utility>

namespace quillory {

DictationRecovery::DictationRecovery(std::shared_ptr<const ClipKeeper> keeper) : _keeper(std::move(keeper)) { refresh(); }

void DictationRecovery::delivered(const std::filesystem::path& kept_clip) {
    if (kept_clip.empty()) return;
    if (_keeper) _keeper->remove(kept_clip);
    refresh();
}

void DictationRecovery::refresh() { _kept = _keeper ? _keeper->kept() : std::vector<std::filesystem::path>{}; }

bool DictationRecovery::can_retry() const {
    return std::any_of(_kept.begin(), _kept.end(), [this](const auto& clip) { return !_retrying.contains(clip); });
}

std::optional<std::filesystem::path> DictationRecovery::take_clip_to_retry() {
    refresh();
    for (const auto& clip : _kept) {
        if (_retrying.insert(clip).second) return clip;
    }
    return std::nullopt;
}

void DictationRecovery::retry_finished(const std::filesystem::path& kept_clip) {
    _retrying.erase(kept_clip);
    refresh();
}

}  // namespace quillory
