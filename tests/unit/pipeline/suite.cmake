# The controller's dictation runs on detached worker threads.
set(SUITE_LABELS concurrency)
