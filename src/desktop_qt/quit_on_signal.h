#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace quillory {

// Turns SIGTERM and SIGINT into a quit of the Qt event loop, so a session logout or Ctrl-C
// ends the app the same way as its Quit item. The signal handler only writes one byte to
// a pipe (the one thing it may safely do); the main thread reads it. One per process.
class QuitOnSignal {
public:
    QuitOnSignal();
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    int _pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace quillory
