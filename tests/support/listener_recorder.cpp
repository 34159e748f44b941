/*
 * Hands out callbacks and a log function that append to one record guarded by a mutex, and lets a
 * test copy that record or wait for it to grow. The functions hold only weak pointers to the
 * record, so they do nothing once the recorder is gone. Each append notifies the condition
 * variable on which the two wait methods check their condition again.
 */
#include "support/listener_recorder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quillory::test {

struct ListenerRecorder::Shared {
    std::function<std::int64_t()> now_ms;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<std::string> logs;

    // `self` must own this very object: the returned function needs a weak pointer, which cannot
    // be made from `this` alone.
    std::function<void()> recorder(const std::string& name, const std::shared_ptr<Shared>& self) const {
        return [weak = std::weak_ptr<Shared>(self), name] {
            const auto shared = weak.lock();
            if (!shared) return;
            // The clock is asked before the mutex is taken, so it may use locks of its own. With
            // the clock at 1500, "press" becomes "press@1500".
            const auto entry = shared->now_ms ? name + "@" + std::to_string(shared->now_ms()) : name;
            std::lock_guard lock(shared->mutex);
            shared->calls.push_back(entry);
            shared->changed.notify_all();
        };
    }
};

ListenerRecorder::ListenerRecorder(std::function<std::int64_t()> now_ms) : _shared(std::make_shared<Shared>()) {
    // Set before any callback exists and not changed afterwards, so callbacks read it without the
    // mutex.
    _shared->now_ms = std::move(now_ms);
}

ListenerCallbacks ListenerRecorder::callbacks(bool with_friendly) const {
    ListenerCallbacks callbacks{
        .on_key_press = _shared->recorder("press", _shared),
        .on_key_release = _shared->recorder("release", _shared),
        .on_command_press = _shared->recorder("command_press", _shared),
        .on_command_release = _shared->recorder("command_release", _shared),
        .on_friendly_press = nullptr,
        .on_friendly_release = nullptr,
    };
    if (with_friendly) {
        callbacks.on_friendly_press = _shared->recorder("friendly_press", _shared);
        callbacks.on_friendly_release = _shared->recorder("friendly_release", _shared);
    }
    return callbacks;
}

LogLine ListenerRecorder::log() const {
    return [weak = std::weak_ptr<Shared>(_shared)](const std::string& line) {
        const auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->mutex);
        shared->logs.push_back(line);
        shared->changed.notify_all();
    };
}

std::vector<std::string> ListenerRecorder::calls() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->calls;
}

std::vector<std::string> ListenerRecorder::logs() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->logs;
}

bool ListenerRecorder::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_shared->mutex);
    // `count` is the total since construction, not the number of new calls: with two calls
    // recorded, waiting for 2 returns at once.
    return _shared->changed.wait_for(lock, timeout, [&] { return _shared->calls.size() >= count; });
}

bool ListenerRecorder::wait_for_log(const std::string& line, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_shared->mutex);
    // The whole line must be equal, and lines logged before the wait count too.
    return _shared->changed.wait_for(lock, timeout, [&] {
        return std::find(_shared->logs.begin(), _shared->logs.end(), line) != _shared->logs.end();
    });
}

}  // namespace quillory::test
