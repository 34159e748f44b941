#include "core/input/listener_thread.h"

#include <exception>

namespace quillory {
namespace {

std::string describe_current_failure() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace

ListenerThread::~ListenerThread() {
    stop();
    if (_thread.joinable()) _thread.join();
}

void ListenerThread::start(Setup setup) {
    if (_thread.joinable()) {
        if (_running.load()) return;
        _thread.join();
    }
    _running.store(true);
    _thread = std::thread([this, setup = std::move(setup)] { _run(setup); });
}

void ListenerThread::stop() { _running.store(false); }

// Nothing may leave this thread as an exception (that would end the process): a failing
// event is logged and listening goes on; a failing source ends listening with a log line.
void ListenerThread::_run(const Setup& setup) {
    try {
        auto source = setup.key_source ? setup.key_source(setup.event_mask) : nullptr;
        if (!source || !source->open()) {
            // The listener stays "running" but deaf, exactly like a tap that could not be made.
            setup.log(setup.error_line);
            if (source && !source->error().empty()) setup.log(setup.tag + " " + source->error());
            return;
        }
        for (const auto& line : setup.ready_lines) setup.log(line);
        const auto guarded_sink = [&setup](const KeyEvent& event) {
            try {
                setup.sink(event);
            } catch (...) {
                setup.log(setup.tag + " A key event could not be handled: " + describe_current_failure());
            }
        };
        const bool clean = source->run(guarded_sink, [this] { return _running.load(); });
        if (!clean && !source->error().empty()) setup.log(setup.tag + " " + source->error());
    } catch (...) {
        try {
            setup.log(setup.tag + " Listening stopped: " + describe_current_failure());
        } catch (...) {
            // Not even the log line could be made; the thread ends quietly.
        }
    }
}

}  // namespace quillory
