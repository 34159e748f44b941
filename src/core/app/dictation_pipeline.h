#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/app_dependencies.h"
#include "core/app/shared_settings.h"
#include "core/audio/recorder.h"
#include "core/insertion/app_context.h"
#include "core/services/groq_direct.h"
#include "core/stores/preferences_store.h"

namespace quillory {

// The content of the first stored snippet whose trigger occurs in `text`, read from the
// settings as they are now; nullopt when none matches. A match with empty content is
// returned as such: it ends the search.
std::optional<std::string> _check_snippet_trigger(const SharedSettings& settings, std::string_view text);

// Turns one finished dictation clip into text at the user's cursor: encode, transcribe,
// clean up, snippet check, filter, translate, watermark, then a paste event for the main
// thread and one notification. Runs on a worker thread; any number of runs may overlap,
// since the pipeline holds only shared, immutable services.
//
// Every setting is read from the controller's published settings at the step that uses it,
// so a menu change made before a step applies to a running job. The watermark preference
// is read from the preferences file at the moment it is needed.
class DictationPipeline {
public:
    DictationPipeline(std::shared_ptr<const GroqDirect> groq, std::shared_ptr<const AppContext> app_context,
                      std::shared_ptr<const PreferencesStore> preferences, std::string website_url);

    // One run. Never throws: every way it ends is a notification.
    void _transcribe_async(const WorkerContext& context, AudioClip clip) const;

    // The controller's hook, holding the pipeline for as long as any worker needs it.
    static std::function<void(const WorkerContext&, AudioClip)> hook(std::shared_ptr<const DictationPipeline> pipeline);

private:
    void _run(const WorkerContext& context, const AudioClip& clip) const;

    std::shared_ptr<const GroqDirect> _groq;
    std::shared_ptr<const AppContext> _app_context;
    std::shared_ptr<const PreferencesStore> _preferences;
    std::string _website_url;
};

}  // namespace quillory
