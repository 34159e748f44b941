# Key tests run on detached worker threads that hand their result back to the main thread.
set(SUITE_LABELS concurrency)
