# Several threads keep recordings in the same folder at once.
set(SUITE_LABELS concurrency)
