#include "core/app/command_line.h"

#include <array>
#include <string_view>

namespace quillory {
namespace {

std::string version_text() { return std::string("Quillory ") + QUILLORY_APP_VERSION + "\n"; }

std::string usage_text() {
    return usage_line() +
           "\n"
           "Hold-to-talk dictation. Quillory lives in the menu bar (the system tray on Linux):\n"
           "hold the hotkey, speak, let go, and the text is pasted where you type. Hold Shift\n"
           "as well to run a spoken AI command on the selected text. Everything else is in\n"
           "its menu.\n"
           "\n"
           "Options:\n"
           "  -h, --help       show this help and exit\n"
           "  -v, --version    show the version and exit\n"
           "  --press MODE     tell the running Quillory that the hotkey of MODE went down\n"
           "  --release MODE   tell it that the hotkey of MODE went up\n"
           "  --toggle MODE    start a recording of MODE, or end the one running\n"
           "                   MODE is dictate, command or friendly. These are for desktop\n"
           "                   shortcuts where Quillory cannot see the keyboard itself.\n"
           "\n"
           "Environment:\n"
           "  QUILLORY_VAD_THRESHOLD  speech-detection threshold, a decimal number (default 0.5)\n"
           "  QUILLORY_SILENCE_MS     silence before an automatic stop, in milliseconds (default 1500)\n"
           "  QUILLORY_SESSION        x11 or wayland: the desktop session to work with (default: detected)\n";
}

// The toolkit's options, with one dash or two: those that take a value, and those that do not.
constexpr std::array<std::string_view, 14> TOOLKIT_OPTIONS_WITH_VALUE = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "style",    "stylesheet",         "display",       "geometry", "session",         "name",        "title"};
constexpr std::array<std::string_view, 5> TOOLKIT_FLAGS = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// The option's name without its dashes, for an argument of one or two dashes.
std::string_view option_name(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return {};
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view listed_name : names) {
        if (listed_name == name) return true;
    }
    return false;
}

CommandLineAnswer refusal(const std::string& reason) { return CommandLineAnswer{2, "quillory: " + reason + "\n" + usage_line()}; }

std::optional<ModeEvent::Action> control_action(std::string_view argument) {
    if (argument == "--press") return ModeEvent::Action::press;
    if (argument == "--release") return ModeEvent::Action::release;
    if (argument == "--toggle") return ModeEvent::Action::toggle;
    return std::nullopt;
}

}  // namespace

std::string usage_line() {
    return "Usage: quillory [--help | --version | --press MODE | --release MODE | --toggle MODE]\n";
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
    // The answering options win wherever they stand.
    for (const std::string& argument : arguments) {
        if (argument == "--version" || argument == "-v") return {CommandLineAnswer{0, version_text()}, std::nullopt};
        if (argument == "--help" || argument == "-h") return {CommandLineAnswer{0, usage_text()}, std::nullopt};
    }
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (const auto action = control_action(argument)) {
            if (line.control) return {refusal("only one of --press, --release and --toggle at a time"), std::nullopt};
            const auto mode = i + 1 < arguments.size() ? hotkey_mode_from_name(arguments[i + 1]) : std::nullopt;
            if (!mode) return {refusal(argument + " needs a mode: dictate, command or friendly"), std::nullopt};
            line.control = ModeEvent{*mode, *action};
            ++i;
            continue;
        }
        const std::string_view name = option_name(argument);
        if (listed(TOOLKIT_OPTIONS_WITH_VALUE, name) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (listed(TOOLKIT_FLAGS, name)) continue;
        return {refusal("unknown option '" + argument + "'"), std::nullopt};
    }
    return line;
}

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments) {
    return read_command_line(arguments).answer;
}

}  // namespace quillory
