# PortAudio's callback thread against the test thread: also run under ThreadSanitizer.
set(SUITE_LABELS concurrency)
