#include "desktop_qt/quit_on_signal.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace quillory {
namespace {

// The write end for the signal handler; a handler can reach nothing else.
volatile std::sig_atomic_t signal_pipe = -1;

extern "C" void on_quit_signal(int) {
    const char byte = 1;
    if (signal_pipe >= 0) {
        [[maybe_unused]] const auto written = ::write(signal_pipe, &byte, 1);
    }
}

}  // namespace

QuitOnSignal::QuitOnSignal() {
    if (::pipe(_pipe) != 0) return;
    for (int fd : _pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    signal_pipe = _pipe[1];
    _notifier = std::make_unique<QSocketNotifier>(_pipe[0], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [fd = _pipe[0]] {
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    signal_pipe = -1;
    _notifier.reset();
    for (int fd : _pipe) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace quillory
