#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace quillory::test {

// A native Wayland GTK text field in a process of its own (helper/gtk_field.py with
// GDK_BACKEND=wayland), in the rig's Sway, reporting the keys and text that reach it.
class NativeField {
public:
    // Starts the field as a window with Wayland app id `app_id`, holding `text`, with the
    // characters [select_from, select_to) selected once focused (none when equal), and waits
    // until it has the keyboard focus. The seat must have a keyboard for that.
    NativeField(const std::string& app_id, const std::string& text, int select_from = 0, int select_to = 0);

    // The field's text once it equals `expected`, or its last text after `timeout`.
    std::string wait_for_text(const std::string& expected, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The last text the field reported ("" before any change).
    std::string text() const;
    // The presses of keys other than modifiers that reached the field, as "<keyval> <mods>"
    // ("v ctrl", "V ctrl,shift").
    std::vector<std::string> keys() const;

private:
    std::unique_ptr<ProgramRun> _process;
};

}  // namespace quillory::test
