#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace quillory {

// A modal prompt for one text: a plain-text message, a one-line or several-line field and
// two buttons. The parts carry object names ("message", "input", "ok", "cancel") so tests
// can find them.
class TextPromptDialog final : public QDialog {
public:
    struct Options {
        std::string title;
        std::string message;
        std::string ok_title;
        std::string cancel_title = "Cancel";
        bool multi_line = false;
        int field_width = 300;
        int field_height = 24;
    };

    explicit TextPromptDialog(const Options& options);

    // Shows the prompt modally; the text as typed, or nullopt when cancelled.
    std::optional<std::string> ask();

private:
    QLineEdit* _line = nullptr;
    QPlainTextEdit* _lines = nullptr;
};

}  // namespace quillory
