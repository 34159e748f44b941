/*
 * Describes a key sequence as data and plays it against a running listener. Small builder
 * functions make the steps, and play takes them in order: events go to the scripted source, waits
 * advance the virtual clock and resets call the listener directly. The listener must be started
 * first, since an event it does not take is a fatal failure.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/input/key_listener.h"
#include "core/platform/key_source.h"
#include "fakes/scripted_key_source.h"
#include "fakes/virtual_time.h"

namespace quillory::test {

// One step of a scripted key sequence on virtual time.
struct KeyStep {
    // The kind decides which field counts: event is read only for event steps and ms only for wait
    // steps.
    enum class Kind { event, wait, reset };
    Kind kind = Kind::event;
    KeyEvent event{};
    int ms = 0;
};

inline KeyStep flags_changed(std::int64_t keycode, std::uint64_t flags) {
    return {KeyStep::Kind::event, {KeyEvent::Type::flags_changed, keycode, flags}, 0};
}
inline KeyStep key_down(std::int64_t keycode, std::uint64_t flags = 0) {
    return {KeyStep::Kind::event, {KeyEvent::Type::key_down, keycode, flags}, 0};
}
inline KeyStep wait_ms(int ms) { return {KeyStep::Kind::wait, {}, ms}; }
inline KeyStep reset() { return {KeyStep::Kind::reset, {}, 0}; }

// Plays the steps against a started listener; events go through its listening thread.
inline void play(const std::vector<KeyStep>& steps, ScriptedKeys& keys, VirtualTime& time, KeyListener& listener) {
    for (const auto& step : steps) {
        switch (step.kind) {
            // A failed assertion returns from play, so the remaining steps are not run.
            case KeyStep::Kind::event: ASSERT_TRUE(keys.send(step.event)) << "listener did not take the event"; break;
            case KeyStep::Kind::wait: time.advance(std::chrono::milliseconds(step.ms)); break;
            case KeyStep::Kind::reset: listener.reset_state(); break;
        }
    }
}

}  // namespace quillory::test
