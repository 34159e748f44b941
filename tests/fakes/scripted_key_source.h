#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/key_source.h"

namespace quillory::test {

// Stands in for the macOS event tap in listener tests. The test hands events to
// `send`, which returns once the listener's thread has finished handling that event, so
// every callback a press makes has run when `send` returns. Events are delivered
// whatever the requested mask (the mask is recorded for checking).
class ScriptedKeys {
public:
    ScriptedKeys();

    // Factory for listeners; every source it makes is fed by this object.
    KeySourceFactory factory();

    // Sources made from now on fail to open, reporting `error` (may be empty).
    void fail_open(std::string error);

    bool send(const KeyEvent& event, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool wait_running(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True once no source made by the factory is alive any more.
    bool wait_all_destroyed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    int sources_made() const;
    std::uint64_t last_mask() const;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace quillory::test
