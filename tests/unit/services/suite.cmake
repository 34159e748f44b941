# Read-aloud runs on detached threads that play over each other, and requests run from many
# threads at once: also run under ThreadSanitizer.
set(SUITE_LABELS concurrency)
