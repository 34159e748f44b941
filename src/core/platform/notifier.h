#pragma once

#include <string>

namespace quillory {

// A user notification: title (always the app's name), subtitle and message.
struct Notification {
    std::string title;
    std::string subtitle;
    std::string message;
    bool operator==(const Notification&) const = default;
};

// Posts user notifications. Callable from any thread, never blocks for long, never throws,
// and stays safe to call (doing nothing) after the desktop has shut down, so detached
// workers may hold it.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const Notification& notification) = 0;
};

}  // namespace quillory
