# The controller starts detached worker threads and its queue takes many producers.
set(SUITE_LABELS concurrency)
