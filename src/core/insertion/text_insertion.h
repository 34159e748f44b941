#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quillory {

// Thrown by `paste_text` when the paste keystroke could not be sent (a modifier key the
// user still holds, a keystroke synthesiser that failed): nothing reached the application,
// so the text was left on the clipboard, as a lasting copy, for the user to paste by hand.
// `user_message`, when set, is what the user is told instead of the usual words.
class TextLeftOnClipboard : public std::runtime_error {
public:
    explicit TextLeftOnClipboard(const std::string& reason, std::string user_message = {})
        : std::runtime_error(reason), _user_message(std::move(user_message)) {}
    const std::string& user_message() const { return _user_message; }

private:
    std::string _user_message;
};

// Clipboard-based text insertion into the frontmost application. All operations run on the
// main thread and may block it briefly (the simulated keystrokes need short pauses).
class TextInsertion {
public:
    virtual ~TextInsertion() = default;
    // The frontmost application's selection, captured by a simulated copy; "" when none.
    virtual std::string get_selected_text() = 0;
    // Pastes `text` by way of the clipboard, restoring the clipboard afterwards. A paste whose
    // keystroke could not be sent throws TextLeftOnClipboard with the text on the clipboard.
    virtual void paste_text(const std::string& text, bool add_leading_space) = 0;
    virtual void set_clipboard_content(const std::string& text) = 0;
    // The clipboard's plain text; "" when it holds none.
    virtual std::string get_clipboard_content() = 0;
    // A simulated undo keystroke.
    virtual void undo() = 0;
};

// Stands in until the real insertion is wired: it captures nothing and inserts nothing,
// saying so in the log.
class NullTextInsertion final : public TextInsertion {
public:
    std::string get_selected_text() override;
    void paste_text(const std::string& text, bool add_leading_space) override;
    void set_clipboard_content(const std::string& text) override;
    std::string get_clipboard_content() override;
    void undo() override;
};

}  // namespace quillory
