#include "core/app/command_line.h"

namespace quillory {
namespace {

std::string version_text() { return std::string("Quillory ") + QUILLORY_APP_VERSION + "\n"; }

std::string usage_text() {
    return "Usage: quillory [--help | --version]\n"
           "\n"
           "Hold-to-talk dictation. Quillory lives in the menu bar (the system tray on Linux):\n"
           "hold the hotkey, speak, let go, and the text is pasted where you type. Hold Shift\n"
           "as well to run a spoken AI command on the selected text. Everything else is in\n"
           "its menu.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Environment:\n"
           "  QUILLORY_VAD_THRESHOLD  speech-detection threshold, a decimal number (default 0.5)\n"
           "  QUILLORY_SILENCE_MS     silence before an automatic stop, in milliseconds (default 1500)\n";
}

}  // namespace

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--version" || argument == "-v") return CommandLineAnswer{0, version_text()};
        if (argument == "--help" || argument == "-h") return CommandLineAnswer{0, usage_text()};
    }
    return std::nullopt;
}

}  // namespace quillory
