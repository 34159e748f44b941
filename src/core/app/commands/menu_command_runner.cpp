#include "core/app/commands/menu_command_runner.h"

#include <exception>
#include <iostream>
#include <utility>

#include "core/util/text.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

}  // namespace

MenuCommandRunner::MenuCommandRunner(ControllerServices services, PipelineHooks jobs)
    : _services(std::move(services)), _jobs(std::move(jobs)) {}

void MenuCommandRunner::_run_preset(const std::string& preset) {
    _run_menu_action(MenuAction::preset, [this, preset](std::string selection) {
        _services.spawn_worker([job = _jobs.run_preset_async, selection = std::move(selection),
                                preset](const WorkerContext& context) mutable { job(context, std::move(selection), preset); });
    });
}

void MenuCommandRunner::_run_respond() {
    _run_menu_action(MenuAction::respond, [this](std::string selection) {
        _services.spawn_worker([job = _jobs.run_respond_async, selection = std::move(selection)](
                                   const WorkerContext& context) mutable { job(context, std::move(selection)); });
    });
}

void MenuCommandRunner::_run_youtube_summary() {
    _run_menu_action(MenuAction::youtube_summary, [this](std::string selection) {
        _services.spawn_worker([job = _jobs.run_youtube_summary_async, url = text::trim(selection)](
                                   const WorkerContext& context) mutable { job(context, std::move(url)); });
    });
}

void MenuCommandRunner::_run_read_aloud() {
    _run_menu_action(MenuAction::read_aloud, [this](std::string selection) {
        // Speech starts its own thread; no worker is needed.
        _jobs.read_aloud(WorkerContext{_services.events, _services.settings, _services.desktop->notifier()},
                                  std::move(selection));
    });
}

void MenuCommandRunner::_add_selection_to_vocabulary() {
    if (!_jobs.add_selection_to_vocabulary) return;
    try {
        _jobs.add_selection_to_vocabulary(WorkerContext{_services.events, _services.settings, _services.desktop->notifier()},
                                          _services.insertion->get_selected_text());
    } catch (const std::exception& e) {
        std::cout << "[Vocabulary] Adding the selection failed: " << e.what() << '\n';
        _services.desktop->notify({APP_NAME, "Error", e.what()});
    }
}

void MenuCommandRunner::_run_menu_action(MenuAction action, const std::function<void(std::string selection)>& start) {
    // A menu callback that throws would end the run loop: every failure stops here.
    try {
        std::string selection = _services.insertion->get_selected_text();
        if (auto refusal = menu_action_refusal(action, selection, *_services.settings->current())) {
            _services.desktop->notify(*refusal);
            return;
        }
        start(std::move(selection));
    } catch (const std::exception& e) {
        std::cout << "[Debug] AI command failed: " << e.what() << '\n';
        _services.desktop->notify({APP_NAME, "Error", e.what()});
    } catch (...) {
        std::cout << "[Debug] AI command failed: unknown error\n";
        _services.desktop->notify({APP_NAME, "Error", "unknown error"});
    }
}

}  // namespace quillory
