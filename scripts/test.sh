#!/usr/bin/env bash
# Sets up whatever is missing, builds, and runs every test, in stages:
#   setup   system packages, ONNX Runtime and the model (scripts/setup.sh)
#   build   everything under AddressSanitizer + UndefinedBehaviorSanitizer (the "asan" preset;
#           the benchmarks are built, not run)
#   libcxx  the portable core compiled against libc++ (Apple's standard library), syntax
#           only, with clang (Linux)
#   unit    every unit suite, under ASan+UBSan
#   rigs    every integration suite, under ASan+UBSan, each in a private desktop of real
#           parts: the X11 suites spread over QUILLORY_X11_RIGS rigs (default 2) and the
#           Wayland suites in a Wayland rig, all side by side, each with its own display, bus
#           and sound server (Linux)
#   tsan    the suites labelled "concurrency", under ThreadSanitizer (clang), those of them
#           that need a desktop in an X11 rig beside the others (Linux)
#   fuzz    a short run of every fuzz target over its seeds, QUILLORY_FUZZ_SECONDS each
#           (default 3; 0 skips it) (Linux). Longer runs: scripts/fuzz.sh.
# At the end, one line per stage with its seconds, and the total (also when a stage failed).
#   QUILLORY_TEST_STAGES="build unit"   runs only those stages, in the order above
#   QUILLORY_TEST_STAGES=tsan           the ThreadSanitizer stage alone
# The compiler cache (ccache) lives outside the checkout and is shared by every clone of it:
# paths inside the checkout are hashed relative to it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

all_stages="setup build libcxx unit rigs tsan fuzz"
stages=" ${QUILLORY_TEST_STAGES:-$all_stages} "
for stage in $stages; do
  case " $all_stages " in *" $stage "*) ;; *) echo "unknown stage '$stage' (stages: $all_stages)" >&2; exit 2 ;; esac
done
wanted() { [[ "$stages" == *" $1 "* ]]; }

linux=false
[ "$(uname -s)" = Linux ] && linux=true
jobs="$(nproc 2>/dev/null || sysctl -n hw.ncpu)"

fuzz_seconds="${QUILLORY_FUZZ_SECONDS:-3}"
wants_fuzz() { wanted fuzz && $linux && [ "$fuzz_seconds" != 0 ]; }

# The later stages' builds start as soon as the build before them is done and go on beside
# the tests at the lowest CPU priority, so that they take only what the tests leave idle (the
# rigs mostly wait on real devices): ThreadSanitizer's beside the unit tests and the rigs, the
# fuzz targets' beside the ThreadSanitizer tests. The stage that needs one waits for it first.
background_pid=""
background_preset=""
background_log="$root/build/background-build.log"
start_background_build() {  # preset
  local preset="$1"
  mkdir -p build
  (
    set -e
    cmake --preset "$preset" >/dev/null
    case "$preset" in
      tsan) nice -n 19 cmake --build --preset tsan -j "$jobs" --target concurrency_tests ;;
      *) nice -n 19 cmake --build --preset "$preset" -j "$jobs" ;;
    esac
  ) >"$background_log.$preset" 2>&1 &
  background_pid=$!
  background_preset="$preset"
}
wait_for_background_build() {
  [ -n "$background_pid" ] || return 0
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  if [ "$status" != 0 ]; then
    echo "== the $background_preset build failed:" >&2
    tail -n 60 "$background_log.$background_preset" >&2
    exit 1
  fi
}
stop_background_build() {
  [ -n "$background_pid" ] || return 0
  kill -- "$background_pid" 2>/dev/null || true
  pkill -P "$background_pid" 2>/dev/null || true
}

# ---- stage timing ----
stage_names=()
stage_seconds=()
run_started=$SECONDS
current_stage=""
stage_started=0
begin_stage() { current_stage="$1"; stage_started=$SECONDS; echo "== $1"; }
end_stage() {
  stage_names+=("$current_stage")
  stage_seconds+=($((SECONDS - stage_started)))
  current_stage=""
}
print_stage_table() {
  local status=$?
  stop_background_build
  if [ -n "$current_stage" ]; then
    stage_names+=("$current_stage (failed)")
    stage_seconds+=($((SECONDS - stage_started)))
  fi
  echo "== stage times"
  local i
  for i in "${!stage_names[@]}"; do printf '%-20s %6d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"; done
  printf '%-20s %6d s\n' total $((SECONDS - run_started))
  exit "$status"
}
trap print_stage_table EXIT

# ---- environment of every build and test ----
# One compiler cache for every clone: inside the checkout, paths are hashed relative to it.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
# LeakSanitizer exists on Linux only; elsewhere asking for it stops every test program.
if $linux; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
else
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"

if wanted setup; then
  begin_stage setup
  bash scripts/setup.sh
  end_stage
fi

if wanted build; then
  begin_stage build
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  end_stage
  if wanted tsan; then start_background_build tsan; elif wants_fuzz; then start_background_build fuzz; fi
fi

if wanted libcxx && $linux; then
  begin_stage libcxx
  [ -f build/asan/compile_commands.json ] || cmake --preset asan >/dev/null
  bash scripts/check_libcxx.sh build/asan
  end_stage
fi

if wanted unit; then
  begin_stage unit
  ctest --preset asan -j "$jobs" -L unit --no-tests=error
  end_stage
fi

if wanted rigs && $linux; then
  begin_stage rigs
  bash scripts/run_rigs.sh asan
  end_stage
fi

if wanted tsan; then
  begin_stage tsan
  wait_for_background_build
  cmake --preset tsan >/dev/null
  # Only the suites labelled "concurrency" run under ThreadSanitizer: build just those.
  cmake --build --preset tsan -j "$jobs" --target concurrency_tests
  if wants_fuzz; then start_background_build fuzz; fi
  # The integration suites among them need a desktop, one test at a time; mostly waiting on
  # real devices, they run in a rig beside the unit suites.
  rig_pid=""
  if $linux; then
    tests/rig/rig.sh ctest --preset tsan -j 1 -L integration --no-tests=error >build/tsan/rig.log 2>&1 &
    rig_pid=$!
  fi
  tsan_status=0
  ctest --preset tsan -j "$jobs" -L unit --no-tests=error || tsan_status=1
  if [ -n "$rig_pid" ]; then
    wait "$rig_pid" || tsan_status=1
    echo "---- rig (ThreadSanitizer)"; cat build/tsan/rig.log
  fi
  [ "$tsan_status" = 0 ] || { echo "== ThreadSanitizer suites failed" >&2; exit 1; }
  end_stage
fi

if wants_fuzz; then
  begin_stage fuzz
  wait_for_background_build
  QUILLORY_FUZZ_SECONDS="$fuzz_seconds" bash scripts/fuzz.sh
  end_stage
fi
echo "== all tests passed (${stages# })"
