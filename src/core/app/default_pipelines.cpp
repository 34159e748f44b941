#include "core/app/default_pipelines.h"

#include <iostream>
#include <string>
#include <utility>

namespace quillory {
namespace {

void log_missing_pipeline(const char* what, std::size_t samples) {
    std::cout << "[Audio] " << what << " of " << samples
              << " samples finished; no pipeline is installed to process it\n";
}

}  // namespace

PipelineHooks with_default_pipelines(PipelineHooks hooks) {
    if (!hooks.transcribe_async) {
        hooks.transcribe_async = [](const WorkerContext&, AudioClip clip) { log_missing_pipeline("Dictation", clip.size()); };
    }
    if (!hooks.process_command_async) {
        hooks.process_command_async = [](const WorkerContext&, AudioClip clip, PendingSelection) {
            log_missing_pipeline("Voice command", clip.size());
        };
    }
    if (!hooks.process_friendly_async) {
        hooks.process_friendly_async = [](const WorkerContext&, AudioClip clip) {
            log_missing_pipeline("Friendly recording", clip.size());
        };
    }
    const auto log_missing_job = [](const char* what) { std::cout << "[Debug] " << what << ": no job is installed\n"; };
    if (!hooks.run_preset_async) {
        hooks.run_preset_async = [log_missing_job](const WorkerContext&, std::string, std::string) { log_missing_job("AI command"); };
    }
    if (!hooks.run_respond_async) {
        hooks.run_respond_async = [log_missing_job](const WorkerContext&, std::string) { log_missing_job("AI response"); };
    }
    if (!hooks.run_youtube_summary_async) {
        hooks.run_youtube_summary_async = [log_missing_job](const WorkerContext&, std::string) { log_missing_job("YouTube summary"); };
    }
    if (!hooks.read_aloud) {
        hooks.read_aloud = [log_missing_job](const WorkerContext&, std::string) { log_missing_job("Read aloud"); };
    }
    if (!hooks.retry_dictation_async) {
        hooks.retry_dictation_async = [](const WorkerContext& context, std::filesystem::path kept_clip) {
            std::cout << "[Recovery] No pipeline is installed to send " << kept_clip.string() << " again\n";
            context.events->post(ControllerEvent::retry_finished_event(kept_clip.string()));
        };
    }
    return hooks;
}

}  // namespace quillory
