#pragma once

#include "core/app/app_dependencies.h"

namespace quillory {

// `hooks` with every absent job filled in by one that only says in the log that nothing is
// installed to do it (a retry still ends with its `retry_finished` event), so the controller
// never calls an empty job.
PipelineHooks with_default_pipelines(PipelineHooks hooks);

}  // namespace quillory
