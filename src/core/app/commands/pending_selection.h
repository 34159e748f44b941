#pragma once

#include <future>
#include <string>

namespace quillory {

// The selection a voice command acts on, captured on the main thread once the gesture's
// keys are up, while the command's worker already uploads the recording. The worker asks
// for it only when its action needs the selection.
class PendingSelection {
public:
    // A selection already known.
    explicit PendingSelection(std::string text);
    explicit PendingSelection(std::shared_future<std::string> future);

    // Waits for the capture; "" when it was abandoned (the app is closing).
    std::string get() const;

private:
    std::shared_future<std::string> _future;
};

// The main thread's side of one capture: hands the captured text to the worker, once.
class SelectionCapture {
public:
    SelectionCapture();
    PendingSelection pending() const { return PendingSelection(_future); }
    void deliver(std::string text);

private:
    std::promise<std::string> _promise;
    std::shared_future<std::string> _future;
};

}  // namespace quillory
