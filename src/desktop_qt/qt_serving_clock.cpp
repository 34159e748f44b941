#include "desktop_qt/qt_serving_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <thread>

namespace quillory {
namespace {

// How often the wait looks for new window-system requests.
constexpr auto SERVING_POLL_INTERVAL = std::chrono::milliseconds(1);

}  // namespace

Clock::time_point QtServingClock::now() const { return std::chrono::steady_clock::now(); }

void QtServingClock::sleep_for(duration d) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::this_thread::sleep_for(d);
        return;
    }
    const auto deadline = now() + d;
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    for (auto current = now(); current < deadline; current = now()) {
        QCoreApplication::processEvents(flags);
        std::this_thread::sleep_for(std::min<duration>(SERVING_POLL_INTERVAL, deadline - now()));
    }
}

}  // namespace quillory
