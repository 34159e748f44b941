#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/input/one_shot_timer.h"
#include "core/input/thread_one_shot_scheduler.h"
#include "core/platform/clock.h"
#include "core/platform/key_source.h"

namespace quillory {

// Receives one diagnostic line (without its line end), from any thread.
using LogLine = std::function<void(const std::string&)>;

// Writes each line to standard output as one piece, so lines from different threads
// never interleave within a line.
LogLine stdout_log_line();

// How the Globe listener's log lines name its keys: the Globe key and Option on macOS; on
// Linux the Menu key stands in for Globe and Alt for Option.
struct GlobeKeyNames {
    std::string key = "Globe";
    std::string option = "Option";
};

// What a hotkey listener needs from outside. Only `key_source` has no default; tests
// replace the others with virtual time and a log recorder.
struct ListenerServices {
    KeySourceFactory key_source;
    std::shared_ptr<OneShotScheduler> timers = thread_one_shot_scheduler();  // Globe releases
    std::shared_ptr<Clock> clock = system_clock();                           // toggle debounce
    LogLine log = stdout_log_line();
    GlobeKeyNames names;
};

}  // namespace quillory
