#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/event_queue.h"
#include "core/platform/notifier.h"
#include "core/ui/confirm_dialog.h"
#include "core/updates/updater.h"

namespace quillory {

// What the update operations use. Workers share the updater, the queue and the notifier;
// the dialog and the opener are used on the main thread only.
struct UpdateParts {
    std::shared_ptr<const Updater> updater;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<ConfirmDialog> dialog;
    // Opens an address with the desktop's opener (the release page where packages are not
    // installed).
    std::function<void(const std::string& url)> open_url;
};

// The controller's update operations. Checks and the download run on threads of their own
// that touch no controller state: they report only through the event queue, and the
// release the controller keeps is passed in by the main thread.
class UpdateActions {
public:
    explicit UpdateActions(UpdateParts parts);

    // A check on a new detached thread; a newer release is posted as `update_available`,
    // anything else posts nothing.
    void check_in_background() const;
    // The update item's click (main thread), with the release the controller holds.
    // Without one: a check and the "Checking for Updates" notification. With one: where
    // packages are installed, the "Update Available" alert and, on "Update Now",
    // `update_started` and the download on a new thread; elsewhere the release page opens.
    void on_update_clicked(const std::optional<std::string>& version, const std::optional<std::string>& url) const;
    // The download thread's body: on success posts `quit_for_update` (the controller
    // quits on the main thread), otherwise `update_failed` with the reason.
    static void run_update(const Updater& updater, EventQueue& events, const std::string& url);

private:
    UpdateParts _parts;
};

}  // namespace quillory
