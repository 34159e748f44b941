# The audio libraries' threads against the test thread: also run under ThreadSanitizer.
set(SUITE_LABELS concurrency)
set(SUITE_LIBS quillory_platform)
