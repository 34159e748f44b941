# Command jobs run on detached worker and speech threads.
set(SUITE_LABELS concurrency)
