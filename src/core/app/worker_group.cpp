#include "core/app/worker_group.h"

#include <thread>
#include <utility>

namespace quillory {
namespace {

// One running worker in the count, from its start until the last holder lets go: the thread
// when it started, or the spawning call when no thread could start.
template <typename State>
class Counted {
public:
    explicit Counted(std::shared_ptr<State> state) : _state(std::move(state)) {
        std::lock_guard lock(_state->lock);
        ++_state->running;
    }
    ~Counted() {
        std::lock_guard lock(_state->lock);
        if (--_state->running == 0) _state->idle.notify_all();
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    std::shared_ptr<State> _state;
};

}  // namespace

void WorkerGroup::spawn(std::function<void()> job) {
    auto counted = std::make_shared<Counted<State>>(_state);
    std::thread([counted, job = std::move(job)]() mutable {
        job();
        job = nullptr;  // what the job holds goes before the count says it is done
    }).detach();
}

bool WorkerGroup::wait_until_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(_state->lock);
    return _state->idle.wait_for(lock, limit, [this] { return _state->running == 0; });
}

std::size_t WorkerGroup::running() const {
    std::lock_guard lock(_state->lock);
    return _state->running;
}

}  // namespace quillory
