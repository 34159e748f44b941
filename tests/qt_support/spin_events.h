#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace quillory::test {

// Processes Qt events until `done` holds (true) or `timeout` passes (false).
inline bool spin_events_until(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(timeout.count())) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace quillory::test
