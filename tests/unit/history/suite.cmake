# The history's connection owner thread takes work from many threads and answers on the
# main thread.
set(SUITE_LABELS concurrency)
