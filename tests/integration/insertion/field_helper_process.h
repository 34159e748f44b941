#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillory::test {

// What another X client sees on the clipboard.
struct ClipboardSeen {
    std::string text;
    std::string png;
    std::string transient_hint;
};

// The insertion_field_helper program running as a separate X client (see its source for
// the line protocol). Every wait for it keeps this process's Qt event loop turning, because
// the clipboard content this process owns is served from that loop.
class FieldHelper {
public:
    explicit FieldHelper(const std::string& window_class = {});
    ~FieldHelper();
    FieldHelper(const FieldHelper&) = delete;
    FieldHelper& operator=(const FieldHelper&) = delete;

    unsigned long window() const { return _window; }

    // Gives the helper's field the keyboard focus (xdotool, as there is no window manager)
    // and waits until it has it.
    void focus();
    std::string text();
    void set_text(const std::string& text);
    void select_all();
    void own_clipboard(const std::string& text, const std::string& png);
    ClipboardSeen read_clipboard();
    // The key presses the field received since the last call, e.g. "Ctrl+C Ctrl+Shift+V".
    std::string keys();
    // Reads that one clipboard format only, as a clipboard manager or a paste would.
    std::string read_format(const std::string& format);
    // Owns the clipboard with these formats; every request for one of them is answered only
    // after `delay` (an owner that is busy or hung).
    void own_formats(const std::vector<std::pair<std::string, std::string>>& formats,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Owns the clipboard and refuses every request for it, as an owner does that was asked
    // with a time older than its claim.
    void own_refusing();
    // Waits (serving our event loop) until the field holds `expected`; returns what it holds.
    std::string wait_for_text(const std::string& expected);

    std::string request(const std::string& line);

private:
    std::string _read_line();

    pid_t _pid = -1;
    int _to_helper = -1;
    int _from_helper = -1;
    std::string _buffer;
    unsigned long _window = 0;
};

// Runs this process's event loop (so our clipboard is served) until `done` or the timeout.
bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

std::string to_hex(const std::string& bytes);
std::string from_hex(const std::string& hex);

}  // namespace quillory::test
