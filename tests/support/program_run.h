#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillory::test {

// The quillory program this build made.
std::filesystem::path quillory_binary();

// A program started by a test, with its standard output and error captured in files.
// The environment is the test's own plus `env` (an empty optional removes a variable).
// The destructor kills the program if it still runs.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::optional<std::string>>& env = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The exit status, or nullopt if the program is still running after `timeout`; a program
    // ended by a signal gives 128 + the signal number.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    // Waits until standard output holds `text`; false after `timeout` or when the program ends
    // without printing it.
    bool wait_for_stdout(const std::string& text, std::chrono::milliseconds timeout);
    void send_signal(int signal);
    bool running();

    std::string stdout_text() const;
    std::string stderr_text() const;
    pid_t pid() const { return _pid; }

private:
    std::filesystem::path _folder;
    pid_t _pid = -1;
    std::optional<int> _status;
};

// Runs a command to its end (through /bin/sh) and returns its standard output; the exit
// status goes to `status`.
std::string run_command(const std::string& command, int& status);

}  // namespace quillory::test
