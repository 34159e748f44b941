#pragma once

namespace quillory {

// Synthetic keystrokes into the frontmost application: the platform's copy, paste and
// undo chords, with the letter resolved through the current keyboard layout.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual void post_copy() = 0;
    virtual void post_paste() = 0;
    virtual void post_undo() = 0;
};

}  // namespace quillory
