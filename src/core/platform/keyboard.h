#pragma once

namespace quillory {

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
