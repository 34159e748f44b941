#include "core/util/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace quillory {
namespace {

// posix_spawn attributes and file actions as RAII handles.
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

bool start(const std::vector<std::string>& argv, pid_t& pid) {
    if (argv.empty()) return false;
    SpawnActions files;
    if (!files.ready) return false;
    for (int fd : {0, 1, 2}) {
        const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
        if (posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", flags, 0) != 0) return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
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

}  // namespace quillory
