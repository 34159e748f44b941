#include "core/recovery/recovery_actions.h"

#include <utility>

#include "core/app/menu/menu_ids.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

}  // namespace

RecoveryActions::RecoveryActions(StatusMenu& menu, std::shared_ptr<const ClipKeeper> keeper, ControllerServices services,
                                 RetryJob retry_job, std::function<void()> open_settings)
    : _menu(menu),
      _services(std::move(services)),
      _retry_job(std::move(retry_job)),
      _open_settings(std::move(open_settings)),
      _recovery(std::move(keeper)) {}

void RecoveryActions::_deliver_dictation(const ControllerEvent& event) {
    // Remembered first: should the paste fail, the menu can still paste it again. The kept
    // recording goes only once the paste is done.
    _recovery.remember({event.text, event.add_leading_space});
    _update_recovery_items();
    _services.insertion->paste_text(event.text, event.add_leading_space);
    if (!event.kept_clip.empty()) {
        _recovery.delivered(event.kept_clip);
        _update_recovery_items();
    }
}

void RecoveryActions::retry_last_dictation() {
    const auto key = _services.settings->current()->groq_key;
    if (!key || key->empty()) {
        _services.desktop->notify({APP_NAME, "No API Key", "Please set your Groq API key in Settings"});
        if (_open_settings) _open_settings();
        return;
    }
    const auto kept_clip = _recovery.take_clip_to_retry();
    if (!kept_clip) return;  // every kept recording is being sent already
    _update_recovery_items();
    const bool started = _services.spawn_worker(
        [job = _retry_job, clip = *kept_clip](const WorkerContext& context) { job(context, clip); });
    if (!started) {
        _recovery.retry_finished(*kept_clip);
        _update_recovery_items();
    }
}

void RecoveryActions::paste_last_transcript() {
    const auto& last = _recovery.last_transcript();
    if (!last) return;
    _services.events->post(ControllerEvent::paste(last->text, last->add_leading_space));
}

void RecoveryActions::clip_kept() {
    _recovery.refresh();
    _update_recovery_items();
}

void RecoveryActions::retry_finished(const std::filesystem::path& kept_clip) {
    _recovery.retry_finished(kept_clip);
    _update_recovery_items();
}

void RecoveryActions::_update_recovery_items() {
    bool changed = false;
    if (auto* retry = _menu.find(menu_id::RETRY_LAST_DICTATION)) {
        changed |= retry->visible != _recovery.has_kept_clip() || retry->enabled != _recovery.can_retry();
        retry->visible = _recovery.has_kept_clip();
        retry->enabled = _recovery.can_retry();
    }
    if (auto* paste = _menu.find(menu_id::PASTE_LAST_TRANSCRIPT)) {
        changed |= paste->enabled != _recovery.last_transcript().has_value();
        paste->enabled = _recovery.last_transcript().has_value();
    }
    if (changed) _menu.publish();
}

}  // namespace quillory
