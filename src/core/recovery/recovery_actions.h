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
    // Starts `job` on a worker thread; false when no thread could be started (the user has
    // been told).
    using WorkerSpawner = std::function<bool(std::function<void(const WorkerContext&)> job)>;

    struct Services {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<TextInsertion> insertion;
        std::shared_ptr<const SharedSettings> settings;
        std::shared_ptr<EventQueue> events;
        // Sends a kept recording again; ends with a `retry_finished` event.
        std::function<void(const WorkerContext&, std::filesystem::path kept_clip)> retry_job;
        WorkerSpawner spawn_worker;
        // Opens the settings window (a retry without a Groq key).
        std::function<void()> open_settings;
    };

    RecoveryActions(StatusMenu& menu, std::shared_ptr<const ClipKeeper> keeper, Services services);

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
    Services _services;
    DictationRecovery _recovery;  // last transcript, kept recordings
};

}  // namespace quillory
