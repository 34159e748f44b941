#!/usr/bin/env bash
# CPU cost of the recording overlay and the hint island on the rig's X server: each shown
# for a while at 30 frames per second, and the idle process with both hidden before and
# after. Prints one line per phase.
#   scripts/bench_floating.sh [seconds per phase]     (default 10; builds what it needs first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
nice cmake --build --preset default -j2 --target bench_floating_cpu >/dev/null
tests/rig/rig.sh build/default/bench/bench_floating_cpu "$seconds" 2>&1 | grep '^\[floating\]'
