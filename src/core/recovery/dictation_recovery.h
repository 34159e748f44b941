#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/recovery/clip_keeper.h"

namespace quillory {

// The text of the last dictation that reached the cursor, exactly as it was pasted.
struct DeliveredText {
    std::string text;
    bool add_leading_space = false;
};

// What the status menu's recovery items stand on, owned by the main thread: the last
// delivered text (in memory only; quitting forgets it) and which kept recordings exist and
// which of them a retry is sending right now. Workers never touch it; they post events.
class DictationRecovery {
public:
    // `keeper` may be null: then nothing is ever kept and there is nothing to retry.
    explicit DictationRecovery(std::shared_ptr<const ClipKeeper> keeper);

    // A dictation's final text has arrived: it becomes the last transcript (before it is
    // pasted, so that a failed paste can still be repeated from the menu).
    void remember(DeliveredText text) { _last_transcript = std::move(text); }
    const std::optional<DeliveredText>& last_transcript() const { return _last_transcript; }
    // The text of `kept_clip` was pasted: the recording is deleted (empty: a fresh one).
    void delivered(const std::filesystem::path& kept_clip);

    // Looks at the folder again (after a worker kept a recording or ended a retry).
    void refresh();
    bool has_kept_clip() const { return !_kept.empty(); }
    // True while some kept recording is not being sent already.
    bool can_retry() const;
    // The newest kept recording no retry is sending, now marked as being sent; or nothing.
    std::optional<std::filesystem::path> take_clip_to_retry();
    // The retry of `kept_clip` has ended, whatever its outcome.
    void retry_finished(const std::filesystem::path& kept_clip);

private:
    std::shared_ptr<const ClipKeeper> _keeper;
    std::optional<DeliveredText> _last_transcript;
    std::vector<std::filesystem::path> _kept;  // newest first, as last seen
    std::set<std::filesystem::path> _retrying;
};

}  // namespace quillory
