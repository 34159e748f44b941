#!/usr/bin/env bash
# Dictation latency on the real binary in the rig: key release -> first byte of the
# transcription upload at a local Groq stand-in, and the stand-in's last reply -> text in a
# focused field of another X client. Prints each run and the medians.
#   scripts/bench_latency.sh [runs]        (default 7; builds what it needs first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
nice cmake --build --preset default -j2 --target quillory integration_e2e insertion_field_helper >/dev/null
QUILLORY_BENCH_RUNS="$runs" tests/rig/rig.sh build/default/tests/integration_e2e \
  --gtest_filter='Latency.*' 2>&1 | grep '^\[latency\]'
