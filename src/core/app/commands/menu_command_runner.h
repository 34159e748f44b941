#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app/app_dependencies.h"
#include "core/app/commands/menu_actions.h"
#include "core/app/event_queue.h"
#include "core/app/shared_settings.h"
#include "core/insertion/text_insertion.h"
#include "core/platform/desktop.h"

namespace quillory {

// The AI Commands menu's runners, main thread only. Each reads the selection first (a
// simulated copy), checks it and the key it needs, then starts its job; nothing they meet
// ends the app: every failure is a notification and a log line.
class MenuCommandRunner {
public:
    // `jobs`: the AI Commands menu's jobs of the pipeline hooks.
    MenuCommandRunner(ControllerServices services, PipelineHooks jobs);

    void _run_preset(const std::string& preset);
    void _run_respond();
    void _run_youtube_summary();
    void _run_read_aloud();
    void _add_selection_to_vocabulary();

private:
    void _run_menu_action(MenuAction action, const std::function<void(std::string selection)>& start);

    ControllerServices _services;
    PipelineHooks _jobs;
};

}  // namespace quillory
