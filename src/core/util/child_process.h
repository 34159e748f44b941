#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillory {

// Starts `argv[0]` (searched on PATH) with `argv`, its input and output on /dev/null, and
// returns at once; the child is reaped in the background so it never lingers as a zombie.
// False when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Starts `argv` like `spawn_detached` and waits for it; true when it ran and exited with 0.
bool run_and_wait(const std::vector<std::string>& argv);

struct CapturedRun {
    bool started = false;
    int exit_code = -1;   // -1 unless the program exited normally
    std::string output;   // standard output and standard error together, in order
};

// Runs the program at the absolute path `argv[0]` (no PATH search) with `argv`, input from
// /dev/null, and waits for it. Keeps the first `max_output` bytes of what it printed; the
// rest is read and dropped so the program never blocks on a full pipe.
CapturedRun run_and_capture(const std::vector<std::string>& argv, std::size_t max_output = 64 * 1024);

}  // namespace quillory
