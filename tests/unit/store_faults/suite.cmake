# Stores written by a child process that is killed with SIGKILL at random moments.
# QUILLORY_STORE_KILL_RUNS sets the kills per store (default 20; the full run uses 1000 writes).
set(SUITE_LABELS faults)
