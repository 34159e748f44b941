#include "core/util/child_process.h"

#include "core/util/unique_fd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

extern char** environ;

namespace quillory {
namespace {

// posix_spawn file actions as an RAII handle.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    bool ready = false;
    SpawnActions() { ready = posix_spawn_file_actions_init(&actions) == 0; }
    ~SpawnActions() {
        if (ready) posix_spawn_file_actions_destroy(&actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

bool set_close_on_exec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

void read_all(int fd, std::string& output, std::size_t max_output) {
    std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const auto room = max_output - output.size();
        output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

// `argv` as the null-terminated array posix_spawn takes; it points into `argv`.
std::vector<char*> spawn_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

bool start(const std::vector<std::string>& argv, pid_t& pid) {
    if (argv.empty()) return false;
    SpawnActions files;
    if (!files.ready) return false;
    for (int fd : {0, 1, 2}) {
        const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
        if (posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", flags, 0) != 0) return false;
    }
    auto args = spawn_arguments(argv);
    return posix_spawnp(&pid, args[0], &files.actions, nullptr, args.data(), environ) == 0;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    if (!start(argv, pid)) return false;
    try {
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (...) {
        // Without a reaper the child stays a zombie until exit: harmless, and the sound plays.
    }
    return true;
}

bool run_and_wait(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    if (!start(argv, pid)) return false;
    const int status = wait_for(pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CapturedRun run_and_capture(const std::vector<std::string>& argv, std::size_t max_output) {
    CapturedRun run;
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return run;
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return run;
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    if (!set_close_on_exec(read_end.get()) || !set_close_on_exec(write_end.get())) return run;

    SpawnActions files;
    if (!files.ready ||
        posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), 1) != 0 ||
        posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), 2) != 0) {
        return run;
    }
    auto args = spawn_arguments(argv);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &files.actions, nullptr, args.data(), environ) != 0) return run;
    run.started = true;
    write_end.reset();  // the child holds the only writer now, so its exit ends the read
    read_all(read_end.get(), run.output, max_output);
    const int status = wait_for(pid);
    run.exit_code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace quillory
