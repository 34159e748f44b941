#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer + UBSan) and runs
# each over its seed corpus for QUILLORY_FUZZ_SECONDS seconds (default 10). New inputs go to
# a scratch copy of the corpus, so the committed seeds stay as they are; a crash leaves its
# input in build/fuzz/findings/<target>/ and fails the script. Prints each target's figures.
#   scripts/fuzz.sh                      all targets, 10 s each
#   QUILLORY_FUZZ_SECONDS=600 scripts/fuzz.sh timedtext caption_page
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${QUILLORY_FUZZ_SECONDS:-10}"
jobs="${QUILLORY_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(preferences_store snippet_store credentials_file service_replies timedtext caption_page update_manifest silero_model)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${targets[@]}"; do
  work="build/fuzz/work/$target"
  findings="build/fuzz/findings/$target"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "fuzz/corpus/$target/." "$work/"
  log="build/fuzz/$target.log"
  if "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz_$target: ${seconds}s, $runs runs, corpus $(ls "$work" | wc -l) inputs, no crash"
  else
    echo "fuzz_$target: FAILED (see $log; the input is in $findings/)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
