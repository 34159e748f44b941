#pragma once

#include <chrono>
#include <optional>
#include <string>

// Drives top-level windows of other processes on the rig's X display the way a user would:
// found by title, focused, typed into and clicked with synthetic input (xdotool).
namespace quillory::test {

// The X window id of a mapped window titled exactly `title`, waiting up to `timeout`.
std::optional<std::string> wait_for_window(const std::string& title, std::chrono::milliseconds timeout);
// True when a mapped window with exactly this title exists now.
bool window_shown(const std::string& title);
// Gives the window the keyboard focus and presses one key by its X key code.
bool press_key_in(const std::string& window, int keycode);
// Gives the window the keyboard focus and types `text` as key presses.
bool type_into(const std::string& window, const std::string& text);
// Moves the pointer to (x, y) inside the window and clicks the left button.
bool click_in(const std::string& window, int x, int y);
// Saves a picture of the whole screen as `name` (PNG) into $QUILLORY_SCREENSHOT_DIR when it
// is set; does nothing otherwise.
void screenshot(const std::string& name);

}  // namespace quillory::test
