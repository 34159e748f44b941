#!/usr/bin/env bash
# Release -> text for dictations of 5, 30, 60 and 120 s of real speech (espeak-ng), over a
# loopback TLS stand-in for the transcription service behind a delaying proxy: 50 ms round
# trip on every exchange, uploads read at 5 Mbit/s, answers after 5 ms per second of audio,
# cleanup after 100 ms. Prints a table per mode: "before" replays the earlier client (a new
# connection per request, nothing readied at key press, WAV), "whole" the app without parts
# (one connection cache, the connection readied at key press, FLAC), "after" the app as it
# is: the same, with long dictations sent in parts while the key is held.
#   scripts/bench_release_to_text.sh [runs]        (default 3; builds what it needs first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
nice cmake --build --preset default -j2 --target bench_release_to_text >/dev/null
for mode in before whole after; do
  nice build/default/bench/bench_release_to_text "$mode" "$runs" 5 30 60 120
done
