#include "fakes/scripted_key_source.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillory::test {

struct ScriptedKeys::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<KeyEvent> queue;
    std::uint64_t sent = 0;
    std::uint64_t handled = 0;
    int made = 0;
    int alive = 0;
    int running = 0;
    std::uint64_t last_mask = 0;
    bool fail_open = false;
    std::string open_error;
};

namespace {

class ScriptedKeySource final : public KeySource {
public:
    explicit ScriptedKeySource(std::shared_ptr<ScriptedKeys::Shared> shared) : _shared(std::move(shared)) {}

    ~ScriptedKeySource() override {
        std::lock_guard lock(_shared->mutex);
        --_shared->alive;
        _shared->changed.notify_all();
    }

    bool open() override {
        std::lock_guard lock(_shared->mutex);
        _error = _shared->open_error;
        _opened = !_shared->fail_open;
        return _opened;
    }

    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override {
        if (!_opened && !open()) return false;
        std::unique_lock lock(_shared->mutex);
        ++_shared->running;
        _shared->changed.notify_all();
        while (should_continue()) {
            // Short slices keep tests quick; the real sources use 0.5 s.
            _shared->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return !_shared->queue.empty(); });
            while (!_shared->queue.empty()) {
                const KeyEvent event = _shared->queue.front();
                _shared->queue.pop_front();
                lock.unlock();
                sink(event);
                lock.lock();
                ++_shared->handled;
                _shared->changed.notify_all();
            }
        }
        --_shared->running;
        _shared->changed.notify_all();
        return true;
    }

    std::string error() const override { return _opened ? std::string{} : _error; }

private:
    std::shared_ptr<ScriptedKeys::Shared> _shared;
    bool _opened = false;
    std::string _error;
};

}  // namespace

ScriptedKeys::ScriptedKeys() : _shared(std::make_shared<Shared>()) {}

KeySourceFactory ScriptedKeys::factory() {
    return [shared = _shared](std::uint64_t mask) -> std::unique_ptr<KeySource> {
        {
            std::lock_guard lock(shared->mutex);
            ++shared->made;
            ++shared->alive;
            shared->last_mask = mask;
        }
        return std::make_unique<ScriptedKeySource>(shared);
    };
}

void ScriptedKeys::fail_open(std::string error) {
    std::lock_guard lock(_shared->mutex);
    _shared->fail_open = true;
    _shared->open_error = std::move(error);
}

bool ScriptedKeys::send(const KeyEvent& event, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_shared->mutex);
    _shared->queue.push_back(event);
    const auto target = ++_shared->sent;
    _shared->changed.notify_all();
    return _shared->changed.wait_for(lock, timeout, [&] { return _shared->handled >= target; });
}

bool ScriptedKeys::wait_running(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_shared->mutex);
    return _shared->changed.wait_for(lock, timeout, [&] { return _shared->running > 0; });
}

bool ScriptedKeys::wait_all_destroyed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_shared->mutex);
    return _shared->changed.wait_for(lock, timeout, [&] { return _shared->alive == 0; });
}

int ScriptedKeys::sources_made() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->made;
}

std::uint64_t ScriptedKeys::last_mask() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->last_mask;
}

}  // namespace quillory::test
