#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer + UBSan) and runs
# each over its seed corpus for QUILLORY_FUZZ_SECONDS seconds (default 10). New inputs go to
# a scratch copy of the corpus, so the committed seeds stay as they are; a crash leaves its
# input in build/fuzz/findings/<target>/ and fails the script. Prints each target's figures,
# CPU time included. Inputs may grow to QUILLORY_FUZZ_MAX_LEN bytes (default 256 KiB), enough
# for nesting deep enough to matter to a recursive reader or writer.
#   scripts/fuzz.sh                      all targets, 10 s each
#   QUILLORY_FUZZ_SECONDS=600 scripts/fuzz.sh timedtext caption_page
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${QUILLORY_FUZZ_SECONDS:-10}"
max_len="${QUILLORY_FUZZ_MAX_LEN:-262144}"
jobs="${QUILLORY_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(preferences_store snippet_store credentials_file service_replies timedtext caption_page update_manifest silero_model)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Sets cpu_seconds to the user plus system CPU seconds of every finished child so far.
# `times` must run in this shell: in a pipeline or a substitution it would see no children.
cpu_scratch="$(mktemp)"
trap 'rm -f "$cpu_scratch"' EXIT
read_child_cpu() {
  times >"$cpu_scratch"
  cpu_seconds="$(tail -n 1 "$cpu_scratch" | tr 'ms' '  ' | awk '{printf "%.1f", $1 * 60 + $2 + $3 * 60 + $4}')"
}

status=0
for target in "${targets[@]}"; do
  work="build/fuzz/work/$target"
  findings="build/fuzz/findings/$target"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "fuzz/corpus/$target/." "$work/"
  log="build/fuzz/$target.log"
  read_child_cpu
  started_cpu="$cpu_seconds"
  if "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    read_child_cpu
    cpu="$(awk -v a="$cpu_seconds" -v b="$started_cpu" 'BEGIN {printf "%.1f", a - b}')"
    echo "fuzz_$target: ${seconds}s wall, ${cpu}s CPU, $runs runs, corpus $(ls "$work" | wc -l) inputs, no crash"
  else
    read_child_cpu
    cpu="$(awk -v a="$cpu_seconds" -v b="$started_cpu" 'BEGIN {printf "%.1f", a - b}')"
    echo "fuzz_$target: FAILED after ${cpu}s CPU (see $log; the input is in $findings/)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
