#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillory {

// What the program answers on its own, without starting the app: the version or the usage.
struct CommandLineAnswer {
    int exit_status = 0;
    std::string text;  // for standard output, ending with a line break
};

// The answer to `--version` / `-v` or `--help` / `-h` (the first such argument wins), or no
// value when the app should start. Other arguments are left to the toolkit, which knows its
// own options (-platform, -style, ...). `arguments` excludes the program name.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments);

}  // namespace quillory
