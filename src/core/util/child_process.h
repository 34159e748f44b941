#pragma once

#include <string>
#include <vector>

namespace quillory {

// Starts `argv[0]` (searched on PATH) with `argv`, its input and output on /dev/null, and
// returns at once; the child is reaped in the background so it never lingers as a zombie.
// False when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Starts `argv` like `spawn_detached` and waits for it; true when it ran and exited with 0.
bool run_and_wait(const std::vector<std::string>& argv);

}  // namespace quillory
