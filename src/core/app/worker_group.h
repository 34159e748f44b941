#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quillory {

// The threads the controller starts for its jobs. Each runs detached, so that a request
// stuck in the network never holds up quitting for longer than the caller chooses, but they
// are counted, so that quitting can give them a bounded time to finish. A worker holds the
// count's state itself: it may outlive the group.
class WorkerGroup {
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts `job` on a thread of its own. Throws std::system_error when none can start.
    void spawn(std::function<void()> job);
    // Waits until no worker runs, or until `limit` has passed; true when none runs.
    bool wait_until_idle(std::chrono::milliseconds limit) const;
    std::size_t running() const;

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable idle;
        std::size_t running = 0;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace quillory
