#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/clipboard.h"
#include "core/platform/clock.h"
#include "core/platform/keyboard.h"

namespace quillory {

// Lets our clipboard write settle before the target application is asked to read it.
inline constexpr std::chrono::milliseconds CLIPBOARD_SETTLE_PAUSE{50};
// Gives the target application time to act on the chord before the clipboard is handed back.
inline constexpr std::chrono::milliseconds KEYSTROKE_PAUSE{100};
// Where the clipboard can tell that the application has not read our text yet (a busy
// machine), the hand-back waits up to this much longer, so the paste does not receive the
// user's old clipboard instead.
inline constexpr std::chrono::milliseconds PASTE_READ_GRACE{400};
inline constexpr std::chrono::milliseconds PASTE_READ_POLL{10};
// Where a read of our text is handed over in the background (a Wayland clipboard served by
// a thread of ours), the text counts as taken this long after the application first asked
// for it, so a second read of another format still gets the same text.
inline constexpr std::chrono::milliseconds PASTE_READ_SETTLE{100};

// Inserts text into the frontmost application by lending it the clipboard and sending the
// paste chord, and reads the user's selection by sending the copy chord.
//
// The user's clipboard survives both: every format it held (images, file lists, styled
// text) is saved before it is borrowed, our temporary content is marked transient so
// clipboard managers do not keep it, and the saved content is put back only while the
// clipboard still holds what we put there, so a copy someone else makes during the pauses
// is never overwritten. A snapshot that could not be read whole never clears the clipboard:
// only what was read goes back (nothing, when nothing was), and the shortfall is logged.
//
// Not thread-safe: paste, undo, clipboard writes and selection captures belong to the main
// thread; `get_clipboard_content` is a single read and may come from any thread when the
// clipboard implementation allows it.
class ClipboardTextInserter {
public:
    ClipboardTextInserter(std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Clipboard> clipboard,
                          std::shared_ptr<Clock> clock);

    // The clipboard's plain text; "" when it holds none.
    std::string get_clipboard_content();
    // Replaces the clipboard with `text` (a lasting write the user asked for, not transient).
    void set_clipboard_content(const std::string& text);
    // The platform's copy chord into the frontmost application.
    void simulate_copy();
    // The frontmost application's selection, "" when nothing is selected or it ignores the
    // copy chord. Blocks for both pauses. When the clipboard cannot be saved whole, nothing
    // is copied over it and the selection reads as "".
    std::string get_selected_text();
    // Pastes `text` into the frontmost application; with `add_leading_space` a text that
    // does not already begin with a space gets one. Blocks for both pauses, and for up to
    // PASTE_READ_GRACE more while the application has visibly not read the text yet. A
    // failure to put the text on the clipboard propagates. A paste chord that could not be
    // sent leaves the text on the clipboard (a lasting write, so the user can paste it by
    // hand) and throws TextLeftOnClipboard; otherwise the user's clipboard is handed back
    // whatever happens.
    void paste_text(const std::string& text, bool add_leading_space = true);
    // The platform's undo chord.
    void undo();

private:
    // Puts `saved` back only while the clipboard's change count is still `ours`.
    void _restore_if_ours(const ClipboardSnapshot& saved, std::uint64_t ours);
    void _restore(const ClipboardSnapshot& saved);
    // The clipboard's snapshot; a snapshot that fails counts as an incomplete, empty one.
    ClipboardSnapshot _snapshot_or_shortfall();
    void _wait_until_taken(std::uint64_t ours);
    // The chord was refused: `text` stays on the clipboard as a lasting copy. Always throws.
    [[noreturn]] void _leave_on_clipboard(const std::string& text, const ClipboardSnapshot& saved, std::uint64_t ours,
                                          const std::string& reason, const std::string& user_message = {});

    std::shared_ptr<Keyboard> _keyboard;
    std::shared_ptr<Clipboard> _clipboard;
    std::shared_ptr<Clock> _clock;
};

// `text` with one space (U+0020) in front when `add_leading_space` is set, the text is not
// empty and does not already begin with a space; other white space does not count.
std::string with_leading_space(std::string_view text, bool add_leading_space);

}  // namespace quillory
