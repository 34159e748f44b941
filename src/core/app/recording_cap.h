#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/desktop.h"

namespace quillory {

// Ends a recording that is still running when it reaches the maximum length, as a release
// of its key would have: the recorder keeps no more than that, and a desktop's shortcut may
// lose its release (a Deactivated that never comes). Main thread only.
class RecordingCap {
public:
    RecordingCap(std::shared_ptr<Desktop> desktop, std::chrono::milliseconds limit, std::function<void()> stop);
    ~RecordingCap();
    RecordingCap(const RecordingCap&) = delete;
    RecordingCap& operator=(const RecordingCap&) = delete;

    // A recording started: the limit runs from now.
    void started();
    // The recording ended some other way.
    void stopped();

private:
    std::shared_ptr<Desktop> _desktop;
    const std::chrono::milliseconds _limit;
    std::function<void()> _stop;
    std::optional<Desktop::TimerId> _timer;
};

}  // namespace quillory
