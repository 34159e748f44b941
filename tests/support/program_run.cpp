/*
 * Starts programs for tests and watches them from outside. ProgramRun spawns a child whose output
 * goes to files in a fresh temporary folder, then polls those files and the process. Its methods
 * learn about the child through running(), which collects the exit status once and keeps it in
 * `_status`; nothing is locked, so one object belongs to one thread at a time. run_command() is
 * the blocking alternative for a shell command.
 */
#include "support/program_run.h"
#include "build_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillory::test {
namespace {

// A file that cannot be opened reads as empty text. While the program runs, this gives whatever it
// has written so far.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes) {
    // Keyed by name, so a change replaces the inherited value instead of adding a second entry.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign: "A=b=c" gives the name "A" and the value "b=c". Entries
        // without one are dropped.
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
    return result;
}

constexpr auto POLL = std::chrono::milliseconds(20);

}  // namespace

std::filesystem::path quillory_binary() { return std::filesystem::path(QUILLORY_BINARY_DIR) / "src" / "main" / "quillory"; }

ProgramRun::ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillory-run.XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so `pattern` holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _folder = pattern;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // A program that reads its input sees end of file at once instead of waiting on the test's
    // terminal.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    const auto out = (_folder / "stdout").string();
    const auto err = (_folder / "stderr").string();
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into `argv_text`, which must be complete by now, since growing it could
    // move the strings. The same holds for `env_text` below.
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto env_text = merged_environment(env);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    const int error = posix_spawn(&_pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::runtime_error(std::string("cannot start ") + program.string() + ": " + std::strerror(error));
}

ProgramRun::~ProgramRun() {
    if (running()) {
        ::kill(_pid, SIGKILL);
        // Collects the killed child, so that it has stopped writing before its folder is removed.
        wait_for_exit(std::chrono::seconds(5));
    }
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

bool ProgramRun::running() {
    // A collected pid cannot be waited for again, and the system may give it to another process,
    // so the stored status decides from then on.
    if (_status) return false;
    int status = 0;
    const pid_t done = ::waitpid(_pid, &status, WNOHANG);
    if (done == _pid) {
        // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return done == 0;
}

std::optional<int> ProgramRun::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The process is checked before the clock, so even a zero timeout notices a program that has
    // already ended.
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(POLL);
    }
    return _status;
}

bool ProgramRun::wait_for_stdout(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stdout_text().find(text) != std::string::npos) return true;
        // Reads once more after the exit, because the text may have been written between the read
        // above and the program's end.
        if (!running()) return stdout_text().find(text) != std::string::npos;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

void ProgramRun::send_signal(int signal) {
    // The check keeps the signal from going to a pid that has already been collected.
    if (running()) ::kill(_pid, signal);
}

std::string ProgramRun::stdout_text() const { return read_file(_folder / "stdout"); }
std::string ProgramRun::stderr_text() const { return read_file(_folder / "stderr"); }

std::string run_command(const std::string& command, int& status) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        status = -1;
        return {};
    }
    std::string output;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    // Released from the smart pointer so that pclose runs only once and its result, the wait
    // status, can be read. The deleter still closes the pipe if the loop throws.
    const int raw = ::pclose(pipe.release());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

}  // namespace quillory::test
