# The level arrives from the audio thread while the main thread animates: part of the TSan run.
set(SUITE_LABELS concurrency)
