#pragma once

#include <functional>
#include <memory>

#include "core/app/app_dependencies.h"
#include "core/app/controller_event.h"
#include "core/app/event_queue.h"
#include "core/app/menu/status_menu.h"
#include "core/insertion/app_context.h"
#include "core/stores/history_service.h"

namespace quillory {

// "Keep History", "History..." and the keeping of delivered results. Main thread only; the
// database work goes to the history's own thread.
class HistoryCommands {
public:
    struct Services {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<SystemServices> system;  // names the application a result went to
        StoreHooks stores;
        std::shared_ptr<HistoryService> history;
        std::shared_ptr<EventQueue> events;
        HistoryWindowHook show_window;
    };

    HistoryCommands(StatusMenu& menu, Services services);

    // False when this build has no history: the menu then shows neither item.
    bool available() const { return _services.history != nullptr; }
    bool keep_history() const;

    // Turning it on tells what is kept and where; turning it off offers to delete it.
    void toggle_keep_history();
    void open_history_window();
    // An event that delivers a result: kept, before it is pasted, when history is on and
    // the event names what kind of result it is.
    void record(const ControllerEvent& event);

private:
    StatusMenu& _menu;
    Services _services;
    AppContext _app_context;
};

}  // namespace quillory
