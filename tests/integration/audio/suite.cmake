# The audio libraries' threads against the test thread: also run under ThreadSanitizer.
set(SUITE_LABELS concurrency)
set(SUITE_LIBS quillory_platform)
# ALSA loads its PCM plugins while a stream opens and unloads them again before exit; what they
# keep is then allocated from a library that is gone, which the fast unwinder cannot see past.
# Unwind fully here, so the third-party rule for ALSA and PortAudio below it applies and a leak
# of our own still shows.
set(SUITE_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0")
