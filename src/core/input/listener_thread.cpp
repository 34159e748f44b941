#include "core/input/listener_thread.h"

namespace quillory {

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

void ListenerThread::_run(const Setup& setup) {
    auto source = setup.key_source ? setup.key_source(setup.event_mask) : nullptr;
    if (!source || !source->open()) {
        // The listener stays "running" but deaf, exactly like a tap that could not be made.
        setup.log(setup.error_line);
        if (source && !source->error().empty()) setup.log(setup.tag + " " + source->error());
        return;
    }
    for (const auto& line : setup.ready_lines) setup.log(line);
    const bool clean = source->run(setup.sink, [this] { return _running.load(); });
    if (!clean && !source->error().empty()) setup.log(setup.tag + " " + source->error());
}

}  // namespace quillory
