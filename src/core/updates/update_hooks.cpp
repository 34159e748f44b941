#include "core/updates/update_hooks.h"

#include <utility>

#include "core/app/quillory_app.h"

namespace quillory {

void install_update_hooks(ControllerHooks& hooks, UpdateParts parts) {
    auto actions_for = [parts = std::move(parts)](QuilloryApp& app) {
        UpdateParts bound = parts;
        bound.events = app.event_queue();
        return UpdateActions(std::move(bound));
    };
    hooks.on_update_clicked = [actions_for](QuilloryApp& app) {
        actions_for(app).on_update_clicked(app.update_version(), app.update_url());
    };
    hooks.initial_update_check = [actions_for](QuilloryApp& app) { actions_for(app).check_in_background(); };
    hooks.periodic_update_check = [actions_for](QuilloryApp& app) { actions_for(app).check_in_background(); };
}

}  // namespace quillory
