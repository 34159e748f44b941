#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/app/app_dependencies.h"
#include "core/app/controller_event.h"
#include "core/app/event_queue.h"
#include "core/app/menu/status_menu.h"
#include "core/app/shared_settings.h"
#include "core/insertion/text_insertion.h"
#include "core/platform/desktop.h"
#include "core/recovery/clip_keeper.h"
#include "core/recovery/dictation_recovery.h"

namespace quillory {

// The recovery side of dictation, main thread only: delivering a dictation's text (kept as
// the last transcript before it is pasted), "Retry Last Dictation", "Paste Last Transcript",
// and the two menu items that show what can be recovered.
class RecoveryActions {
public:
    // Sends a kept recording again; ends with a `retry_finished` event.
    using RetryJob = std::function<void(const WorkerContext&, std::filesystem::path kept_clip)>;

    // `open_settings` opens the settings window (a retry without a Groq key).
    RecoveryActions(StatusMenu& menu, std::shared_ptr<const ClipKeeper> keeper, ControllerServices services,
                    RetryJob retry_job, std::function<void()> open_settings);

    // A `deliver_dictation` event: remembered first, so that a failed paste can still be
    // repeated from the menu; the kept recording goes only once the paste is done.
    void _deliver_dictation(const ControllerEvent& event);
    // "Retry Last Dictation": sends the newest kept recording that no retry is sending yet.
    void retry_last_dictation();
    // "Paste Last Transcript": pastes the last dictation's text again (queued, so the menu
    // has closed by then). Nothing happens before the first dictation.
    void paste_last_transcript();
    // A worker kept a recording (`clip_kept`).
    void clip_kept();
    // A retry ended, whatever its outcome (`retry_finished`).
    void retry_finished(const std::filesystem::path& kept_clip);
    // Shows the retry item while a recording is kept (enabled while one is not being sent)
    // and enables the paste item once there is a last transcript.
    void _update_recovery_items();

    const DictationRecovery& recovery() const { return _recovery; }

private:
    StatusMenu& _menu;
    ControllerServices _services;
    RetryJob _retry_job;
    std::function<void()> _open_settings;
    DictationRecovery _recovery;  // last transcript, kept recordings
};

}  // namespace quillory
