# The recorder with its callback on a real thread: also run under ThreadSanitizer.
set(SUITE_LABELS concurrency)
