#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/input/mode_event_channel.h"

namespace quillory {

// What the program answers on its own, without starting the app: the version, the usage,
// or a refusal of arguments it does not know.
struct CommandLineAnswer {
    int exit_status = 0;
    std::string text;  // ends with a line break; for standard error when exit_status is not 0
};

// How a run of the program was asked to behave.
struct CommandLine {
    // Answer and exit.
    std::optional<CommandLineAnswer> answer;
    // Hand this to the running instance and exit (`--press`, `--release`, `--toggle MODE`).
    std::optional<ModeEvent> control;
};

// Reads the arguments (without the program name). `--version` / `-v` and `--help` / `-h`
// answer at once, the first such argument winning. `--press`, `--release` and `--toggle`
// take a mode (dictate, command or friendly). The toolkit's own options (-platform, -style,
// ...) are let through for it to read; anything else is refused with the usage line and
// exit status 2.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The answer part of read_command_line alone.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments);

// The one-line usage, with its line break.
std::string usage_line();

}  // namespace quillory
