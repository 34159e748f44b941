#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace quillory {

// The text of the start-up failure dialog: "Quillory failed to start:", an empty line, the
// error and, when the output goes to a log file, an empty line and "Full log: <path>".
std::string crash_dialog_text(const std::string& error, const std::optional<std::filesystem::path>& log_file);

// What is known of the exception being handled: its description and its dynamic type.
struct FailureReport {
    std::string description;
    std::string type;
};

// Call only inside a catch block.
FailureReport describe_current_exception();

}  // namespace quillory
