#pragma once

#include <atomic>
#include <string>

#include "core/input/key_listener.h"

namespace quillory::test {

// A hotkey listener that records how the app drives it; tests call its callbacks directly
// (from any thread) to play the listener's threads.
class FakeKeyListener final : public KeyListener {
public:
    FakeKeyListener(std::string hotkey_name = "globe", ListenerCallbacks entry = {})
        : hotkey(std::move(hotkey_name)), callbacks(std::move(entry)) {}

    void start() override { ++starts; }
    void stop() override { ++stops; }
    void reset_state() override { ++resets; }

    std::string hotkey;
    ListenerCallbacks callbacks;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> resets{0};
};

}  // namespace quillory::test
