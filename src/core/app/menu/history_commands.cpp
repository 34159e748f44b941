#include "core/app/menu/history_commands.h"

#include <utility>

#include "core/app/menu/menu_ids.h"
#include "core/util/log_line.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";
constexpr const char* TITLE = "Keep History";

}  // namespace

HistoryCommands::HistoryCommands(StatusMenu& menu, Services services)
    : _menu(menu), _services(std::move(services)), _app_context(_services.system) {}

bool HistoryCommands::keep_history() const {
    return available() && _services.stores.get_history_enabled && _services.stores.get_history_enabled();
}

void HistoryCommands::toggle_keep_history() {
    if (!available()) return;
    const bool on = !keep_history();
    if (_services.stores.set_history_enabled) _services.stores.set_history_enabled(on);
    _menu.set_checked(menu_id::KEEP_HISTORY, on);
    const std::string file = _services.history->file().string();
    if (on) {
        const HistoryLimits limits =
            _services.stores.get_history_limits ? _services.stores.get_history_limits() : HistoryLimits{};
        _services.desktop->alert(
            TITLE, "Quillory now keeps the text of each dictation, voice command answer and friendly rewrite, with "
                   "its time, mode and the kind of application it went to, in " +
                       file + ". Recordings are never kept. Entries older than " +
                       std::to_string(limits.max_age_days) + " days or beyond the newest " +
                       std::to_string(limits.max_entries) +
                       " are removed. Choose History... to find, copy or delete them.");
        return;
    }
    const bool erase = _services.desktop->alert(
        TITLE, "Quillory no longer adds to the history. Delete the history it has kept in " + file + "?",
        AlertButtons{"Delete History", "Keep It"});
    if (!erase) return;
    _services.history->erase([desktop = std::weak_ptr<Desktop>(_services.desktop)](const HistoryOutcome& outcome) {
        const auto shown = desktop.lock();
        if (!shown) return;
        if (outcome.ok()) {
            shown->notify({APP_NAME, "History Deleted", "The kept history has been deleted."});
        } else {
            shown->notify({APP_NAME, "History Not Deleted", outcome.error});
        }
    });
}

void HistoryCommands::open_history_window() {
    if (!_services.show_window) {
        log_line("[History] The history window is not available in this build");
        return;
    }
    _services.show_window([events = _services.events](const std::string& text) {
        events->post(ControllerEvent::paste(text, false));
    });
}

void HistoryCommands::record(const ControllerEvent& event) {
    if (event.history_mode.empty() || !keep_history()) return;
    HistoryEntry entry;
    entry.mode = event.history_mode;
    // The application the result goes to: the frontmost one now, as the paste is made.
    entry.app = _app_context.get_cleanup_context();
    entry.text = event.text;
    _services.history->add(std::move(entry));
}

}  // namespace quillory
