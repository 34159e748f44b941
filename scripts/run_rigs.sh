#!/usr/bin/env bash
# Runs every integration suite of a built preset, each test inside a private desktop of real
# parts, with several desktops side by side:
#   the X11 suites are dealt round-robin over QUILLORY_X11_RIGS rigs (tests/rig/rig.sh,
#   default 2), the Wayland suites over QUILLORY_WAYLAND_RIGS rigs (tests/rig/wayland_rig.sh,
#   default 1).
# Every rig has its own display, session bus, sound server, keyring and state folder, so two
# rigs never share a clipboard, a keyboard focus or a microphone; within one rig the tests run
# one at a time. Each rig's output goes to build/<preset>/rig-logs/<rig>.log and is printed
# when all have ended, with the rigs that failed last.
#   scripts/run_rigs.sh [preset, default asan]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
preset="${1:-asan}"
x11_rigs="${QUILLORY_X11_RIGS:-2}"
wayland_rigs="${QUILLORY_WAYLAND_RIGS:-1}"
logs="build/$preset/rig-logs"
rm -rf "$logs" && mkdir -p "$logs"

# The names of the tests that `ctest <filter...>` selects, one per line.
test_names() {
  ctest --preset "$preset" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'
}

# A regular expression matching exactly the given test names (one per line on stdin).
exact_names_regex() {
  local names
  names="$(sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd '|')"
  printf '^(%s)$' "$names"
}

pids=()
rig_labels=()
# Starts one rig running the tests whose position in the list is shard, shard+count, ...
start_shard() {  # rig script, label, shard, count, ctest filter...
  local rig="$1" label="$2" shard="$3" count="$4"; shift 4
  local names
  names="$(test_names "$@" | awk -v n="$count" -v k="$shard" '(NR - 1) % n == k')"
  [ -n "$names" ] || return 0
  local regex
  regex="$(printf '%s\n' "$names" | exact_names_regex)"
  "$rig" ctest --preset "$preset" -j 1 --no-tests=error -R "$regex" >"$logs/$label.log" 2>&1 &
  pids+=($!)
  rig_labels+=("$label")
}

[ "$(test_names -L integration | wc -l)" -gt 0 ] || { echo "no integration tests in build/$preset" >&2; exit 1; }
for (( shard = 0; shard < x11_rigs; shard++ )); do
  start_shard tests/rig/rig.sh "x11-$((shard + 1))" "$shard" "$x11_rigs" -L integration -LE wayland
done
for (( shard = 0; shard < wayland_rigs; shard++ )); do
  start_shard tests/rig/wayland_rig.sh "wayland-$((shard + 1))" "$shard" "$wayland_rigs" -L wayland
done

failed=()
passed=()
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then passed+=("${rig_labels[$i]}"); else failed+=("${rig_labels[$i]}"); fi
done
for label in "${passed[@]}" "${failed[@]}"; do
  echo "---- rig $label"
  cat "$logs/$label.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== rigs failed: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi
echo "== every rig passed: ${passed[*]}"
