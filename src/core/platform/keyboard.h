#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quillory {

// Thrown, having sent nothing, by a keyboard that cannot send a chord for a reason the user
// must hear in plain words (no way to send keys on this desktop, the desktop refused it):
// `what()` is for the log, `user_message` for the notification.
class ChordNotSent : public std::runtime_error {
public:
    ChordNotSent(const std::string& reason, std::string user_message)
        : std::runtime_error(reason), _user_message(std::move(user_message)) {}
    const std::string& user_message() const { return _user_message; }

private:
    std::string _user_message;
};

// Synthetic keystrokes into the frontmost application: the platform's copy, paste and
// undo chords, with the letter resolved through the current keyboard layout and the
// chord suited to the focused window (terminals on X11 take Control+Shift+C/V). A chord
// that cannot or must not be sent (a modifier the user still holds, undo in a terminal)
// throws, having sent nothing.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual void post_copy() = 0;
    virtual void post_paste() = 0;
    virtual void post_undo() = 0;
};

}  // namespace quillory
