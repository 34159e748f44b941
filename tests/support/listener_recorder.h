#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/input/key_listener.h"
#include "core/input/listener_services.h"

namespace quillory::test {

// Records what a hotkey listener does: each callback as "<name>@<ms>" (the time taken
// from `now_ms`, or just "<name>" without one) and each log line. Its state is shared
// with the callbacks it hands out, so a late timer thread never touches freed memory.
class ListenerRecorder {
public:
    explicit ListenerRecorder(std::function<std::int64_t()> now_ms = {});

    // Callbacks named press, release, command_press, command_release, friendly_press,
    // friendly_release; the friendly pair is left absent when `with_friendly` is false.
    ListenerCallbacks callbacks(bool with_friendly = true) const;
    LogLine log() const;

    std::vector<std::string> calls() const;
    std::vector<std::string> logs() const;
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool wait_for_log(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace quillory::test
