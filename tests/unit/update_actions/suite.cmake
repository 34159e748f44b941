# Update checks and the download run on threads of their own and overlap: also run under
# ThreadSanitizer.
set(SUITE_LABELS concurrency)
