#pragma once

#include <QEvent>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace quillory {

// Work handed to the main thread from any thread. The work itself travels through a queue
// under a std::mutex, and Qt's event only says "there is work": every hand-over is ordered
// by a lock that ThreadSanitizer sees (Qt's own locks are futexes it cannot follow).
class MainThreadQueue final : public QObject {
public:
    // `run` runs each piece of work on the main thread (it catches failures).
    explicit MainThreadQueue(std::function<void(const std::function<void()>&)> run);

    // Any thread.
    void post(std::function<void()> work);

protected:
    bool event(QEvent* event) override;

private:
    static const QEvent::Type WORK_EVENT;
    std::function<void(const std::function<void()>&)> _run;
    std::mutex _mutex;
    std::deque<std::function<void()>> _work;  // guarded by _mutex
};

}  // namespace quillory
