#!/usr/bin/env bash
# Sets up whatever is missing, builds, and runs every test:
#   1. the normal build: unit tests, then the integration tests inside the rig; before it,
#      the portable core compiled against libc++ (Apple's standard library), syntax only,
#      on Linux;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer: the same tests;
#   3. ThreadSanitizer: the tests labelled "concurrency";
#   4. on Linux, a short run of every fuzz target over its seeds (QUILLORY_FUZZ_SECONDS each,
#      default 3; 0 skips it). Longer runs: scripts/fuzz.sh.
# The rig and the integration tests are Linux's; on macOS the unit tests run alone.
# QUILLORY_TEST_CONFIGS="default" (or "default asan") limits the builds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc 2>/dev/null || sysctl -n hw.ncpu)"
configs="${QUILLORY_TEST_CONFIGS:-default asan tsan}"
# LeakSanitizer exists on Linux only; elsewhere asking for it stops every test program.
if [ "$(uname -s)" = Linux ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
else
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"

run_ctest() {  # preset, extra ctest arguments...
  local preset="$1"; shift
  ctest --preset "$preset" -j "$jobs" "$@"
}

linux=false
[ "$(uname -s)" = Linux ] && linux=true
# A command inside the rig where there is one (Linux), else as it is.
in_rig() { if $linux; then tests/rig/rig.sh "$@"; else "$@"; fi; }

for config in $configs; do
  echo "== $config build"
  cmake --preset "$config" >/dev/null
  if [ "$config" = default ] && $linux; then
    bash scripts/check_libcxx.sh build/default
  fi
  case "$config" in
    tsan)
      # Only the suites labelled "concurrency" run under ThreadSanitizer.
      cmake --build --preset tsan -j "$jobs" --target concurrency_tests
      in_rig ctest --preset tsan -j 1 --no-tests=error ;;
    *)
      cmake --build --preset "$config" -j "$jobs"
      run_ctest "$config" -L unit --no-tests=error
      if $linux; then
        tests/rig/rig.sh ctest --preset "$config" -j 1 -L integration -LE wayland --no-tests=error
        # The Wayland session's suites run in a rig of their own (headless Sway, the portal).
        tests/rig/wayland_rig.sh ctest --preset "$config" -j 1 -L wayland --no-tests=error
      fi ;;
  esac
done
fuzz_seconds="${QUILLORY_FUZZ_SECONDS:-3}"
if $linux && [ "$fuzz_seconds" != 0 ]; then
  echo "== fuzz, ${fuzz_seconds}s per target"
  QUILLORY_FUZZ_SECONDS="$fuzz_seconds" bash scripts/fuzz.sh
fi
echo "== all tests passed ($configs)"
