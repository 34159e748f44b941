#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/input/listener_services.h"
#include "core/platform/key_source.h"

namespace quillory {

// The listening thread both hotkey listeners share: builds a key source for the wanted
// event types, reports a source that cannot open with the listener's error line (the
// thread then ends, with no retry), logs the ready lines, and delivers events to the
// listener until stopped. The source lives and dies on this thread, so a stopped
// listener frees its platform connection within one 0.5 s slice.
class ListenerThread {
public:
    struct Setup {
        KeySourceFactory key_source;
        std::uint64_t event_mask = 0;
        std::string tag;         // "[GlobeKey]" or "[HotkeyListener]", for the source's own detail
        std::string error_line;  // logged when the source cannot open
        std::vector<std::string> ready_lines;
        std::function<void(const KeyEvent&)> sink;
        LogLine log;
    };

    ListenerThread() = default;
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;
    // Stops the thread and waits for it (at most one slice), so nothing outlives the owner.
    ~ListenerThread();

    // Sets `running` and starts the thread. A call while a thread is still running is
    // ignored; after `stop` the previous thread is waited for and a new one started.
    void start(Setup setup);
    // Clears `running` and returns at once.
    void stop();
    bool running() const { return _running.load(); }

private:
    void _run(const Setup& setup);

    std::atomic<bool> _running{false};
    std::thread _thread;
};

}  // namespace quillory
