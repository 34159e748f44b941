#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillory::test {

// Asks `done` every `interval` until it says yes (true) or `timeout` has passed (false):
// for state that another process or thread changes, with no event to wait on.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace quillory::test
