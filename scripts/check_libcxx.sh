#!/usr/bin/env bash
# Compiles the portable core with clang against libc++, syntax only, using the compile
# commands of a configured build (the macOS workflow builds everything else). Apple's
# toolchain ships libc++, which lacks parts of the standard library that GCC's has (the
# floating-point std::from_chars among them); this finds such uses on Linux, before a Mac does.
#   scripts/check_libcxx.sh [build folder, default build/default]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/default}"
database="$build/compile_commands.json"
compiler="${QUILLORY_LIBCXX_COMPILER:-clang++}"

[ -f "$database" ] || { echo "no $database: configure the build first (cmake --preset default)" >&2; exit 1; }
command -v "$compiler" >/dev/null || { echo "$compiler not found: run scripts/setup.sh" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -DDATABASE="$database" -DCOMPILER="$(command -v "$compiler")" -DOUTPUT_DIR="$work" \
      -DFOLDERS="$root/src/core" \
      -P "$root/cmake/scripts/libcxx_commands.cmake"
jobs="$(nproc 2>/dev/null || sysctl -n hw.ncpu)"
if ! find "$work" -name '*.sh' -print0 | xargs -0 -n 1 -P "$jobs" bash; then
  echo "== the code above does not compile against libc++ (Apple's standard library)" >&2
  exit 1
fi
echo "== libc++ check passed"
