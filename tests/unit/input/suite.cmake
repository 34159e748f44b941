# The listeners run their own threads (listening thread, release timers).
set(SUITE_LABELS concurrency)
