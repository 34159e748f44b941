# The atomic-write test races a writer against readers.
set(SUITE_LABELS concurrency)
