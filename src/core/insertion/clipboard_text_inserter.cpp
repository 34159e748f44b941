#include "core/insertion/clipboard_text_inserter.h"

#include "core/insertion/text_insertion.h"
#include "core/util/log_line.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace quillory {

ClipboardTextInserter::ClipboardTextInserter(std::shared_ptr<Keyboard> keyboard,
                                             std::shared_ptr<Clipboard> clipboard,
                                             std::shared_ptr<Clock> clock)
    : _keyboard(std::move(keyboard)), _clipboard(std::move(clipboard)), _clock(std::move(clock)) {
    if (!_keyboard || !_clipboard || !_clock) {
        throw std::invalid_argument("ClipboardTextInserter needs a keyboard, a clipboard and a clock");
    }
}

std::string ClipboardTextInserter::get_clipboard_content() { return _clipboard->get_text(); }

void ClipboardTextInserter::set_clipboard_content(const std::string& text) { _clipboard->set_text(text); }

void ClipboardTextInserter::simulate_copy() { _keyboard->post_copy(); }

void ClipboardTextInserter::undo() { _keyboard->post_undo(); }

std::string ClipboardTextInserter::get_selected_text() {
    const ClipboardSnapshot saved = _snapshot_or_shortfall();
    if (!saved.complete) {
        // The copy would replace what could not be saved, for good: the user's clipboard is
        // worth more than the selection, which then reads as nothing selected.
        log_line("[Selection] The clipboard could not be saved whole (" + saved.shortfall +
                 "); the selection is not copied");
        return {};
    }
    // Emptied first, so that an application that copies nothing reads back as "".
    _clipboard->set_transient_text("");
    std::string selection;
    try {
        _clock->sleep_for(CLIPBOARD_SETTLE_PAUSE);
        simulate_copy();
        _clock->sleep_for(KEYSTROKE_PAUSE);
        selection = _clipboard->get_text();
    } catch (...) {
        _restore(saved);
        throw;
    }
    // Here the copy is the change we wait for, and a copy made elsewhere in the same moment
    // cannot be told apart from it, so the saved content always goes back.
    _restore(saved);
    return selection;
}

ClipboardSnapshot ClipboardTextInserter::_snapshot_or_shortfall() {
    ClipboardSnapshot saved;
    try {
        saved = _clipboard->snapshot();
    } catch (const std::exception& e) {
        saved.complete = false;
        saved.shortfall = std::string("the clipboard could not be read: ") + e.what();
    }
    return saved;
}

void ClipboardTextInserter::paste_text(const std::string& text, bool add_leading_space) {
    const ClipboardSnapshot saved = _snapshot_or_shortfall();
    const std::string pasted = with_leading_space(text, add_leading_space);
    _clipboard->set_transient_text(pasted);
    const std::uint64_t ours = _clipboard->change_count();
    try {
        _clock->sleep_for(CLIPBOARD_SETTLE_PAUSE);
    } catch (...) {
        _restore_if_ours(saved, ours);
        throw;
    }
    try {
        _keyboard->post_paste();
    } catch (const ChordNotSent& e) {
        _leave_on_clipboard(pasted, saved, ours, e.what(), e.user_message());
    } catch (const std::exception& e) {
        _leave_on_clipboard(pasted, saved, ours, e.what());
    } catch (...) {
        _leave_on_clipboard(pasted, saved, ours, "unknown error");
    }
    try {
        _clock->sleep_for(KEYSTROKE_PAUSE);
        _wait_until_taken(ours);
    } catch (...) {
        _restore_if_ours(saved, ours);
        throw;
    }
    _restore_if_ours(saved, ours);
}

void ClipboardTextInserter::_leave_on_clipboard(const std::string& text, const ClipboardSnapshot& saved,
                                                std::uint64_t ours, const std::string& reason,
                                                const std::string& user_message) {
    // Nothing reached the application: handing the old clipboard back now would lose the
    // text, which is harder to make again than the copy it displaces.
    try {
        _clipboard->set_text(text);
    } catch (const std::exception& e) {
        log_line("[Paste] Not pasted (" + reason + "), and the clipboard refused the text: " + e.what());
        _restore_if_ours(saved, ours);
        throw std::runtime_error(reason);
    }
    log_line("[Paste] Not pasted (" + reason + "); the text is left on the clipboard");
    throw TextLeftOnClipboard(reason, user_message);
}

void ClipboardTextInserter::_restore_if_ours(const ClipboardSnapshot& saved, std::uint64_t ours) {
    bool still_ours = false;
    try {
        still_ours = _clipboard->change_count() == ours;
    } catch (const std::exception&) {
        // Unknown: leave the clipboard alone rather than risk overwriting someone's copy.
    }
    if (still_ours) _restore(saved);
}

void ClipboardTextInserter::_wait_until_taken(std::uint64_t ours) {
    for (Clock::duration waited{}; waited < PASTE_READ_GRACE; waited += PASTE_READ_POLL) {
        // Someone else's copy means our text will never be read; nothing to wait for.
        if (_clipboard->transient_text_taken() || _clipboard->change_count() != ours) return;
        _clock->sleep_for(PASTE_READ_POLL);
    }
}

void ClipboardTextInserter::_restore(const ClipboardSnapshot& saved) {
    if (!saved.complete) {
        // What could not be read cannot go back. Nothing read: the clipboard keeps our text
        // rather than being cleared; something read: that part goes back.
        log_line("[Paste] The clipboard was not saved whole (" + saved.shortfall + "); " +
                 (saved.empty() ? "it keeps the pasted text" : "only what was read goes back"));
        if (saved.empty()) return;
    }
    try {
        _clipboard->restore(saved);
    } catch (const std::exception&) {
        // A failed hand-back leaves our text on the clipboard; nothing better can be done.
    }
}

std::string with_leading_space(std::string_view text, bool add_leading_space) {
    if (add_leading_space && !text.empty() && text.front() != ' ') {
        std::string spaced;
        spaced.reserve(text.size() + 1);
        spaced += ' ';
        spaced += text;
        return spaced;
    }
    return std::string(text);
}

}  // namespace quillory
