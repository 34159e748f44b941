#!/usr/bin/env bash
# What the real binary costs while nobody dictates, in the rig: start to ready (cold and
# warm), idle CPU of the app and of the sound server, wake-ups per second, PSS and RSS.
# Prints lines starting with "[idle]"; takes a few minutes with the defaults.
#   scripts/bench_idle.sh [--seconds 60] [--idle-runs 3] [--cold 3] [--warm 7] [--trace]
#                         [--microphone monitor|source] [--mode keep_ready|release_when_idle|adaptive]
#                         [--presses N]
# (builds the binary first; QUILLORY_BENCH_BINARY measures another build of it instead)
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${QUILLORY_BENCH_BINARY:-build/default/src/main/quillory}"
if [ -z "${QUILLORY_BENCH_BINARY:-}" ]; then
  nice cmake --build --preset default -j2 --target quillory >/dev/null
fi
tests/rig/rig.sh python3 scripts/bench_idle.py "$(realpath "$binary")" "$@"
