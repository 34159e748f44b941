#include "desktop_qt/main_thread_queue.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace quillory {

const QEvent::Type MainThreadQueue::WORK_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());

MainThreadQueue::MainThreadQueue(std::function<void(const std::function<void()>&)> run) : _run(std::move(run)) {}

void MainThreadQueue::post(std::function<void()> work) {
    std::unique_ptr<QEvent> wake;
    {
        // The event is made under the lock too: its fields are written on this thread and
        // read on the main thread, which reads them under the same lock.
        std::lock_guard lock(_mutex);
        _work.push_back(std::move(work));
        wake = std::make_unique<QEvent>(WORK_EVENT);
    }
    // The event loop takes ownership of the event.
    QCoreApplication::postEvent(this, wake.release());
}

bool MainThreadQueue::event(QEvent* event) {
    std::function<void()> work;
    {
        std::lock_guard lock(_mutex);
        if (event->type() == WORK_EVENT && !_work.empty()) {
            work = std::move(_work.front());
            _work.pop_front();
        }
    }
    if (work) {
        _run(work);
        return true;
    }
    return QObject::event(event);
}

}  // namespace quillory
