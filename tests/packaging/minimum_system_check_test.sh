#!/usr/bin/env bash
# scripts/macos/check_minimum_system.sh against stand-in bundles: `file`, `vtool` and `otool`
# are replaced by scripts that describe each stand-in file as its name says, so the check's
# own decisions (which files count, which minimum is too new, the otool fallback) run anywhere.
#   minimum_system_check_test.sh <source dir>
set -euo pipefail
check="${1:?source dir}/scripts/macos/check_minimum_system.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# Stand-in tools. A file named "<anything>@<minos>[+<minos>...].dylib" is a Mach-O whose slices
# declare those minimums ("none": no minimum at all); any other file is text.
mkdir -p "$work/tools/vtool" "$work/tools/otool"
cat > "$work/tools/file" <<'TOOL'
#!/bin/sh
case "$2" in *@*) echo "Mach-O universal binary with 2 architectures" ;; *) echo "ASCII text" ;; esac
TOOL
cat > "$work/tools/vtool/vtool" <<'TOOL'
#!/bin/sh
minimums="${2##*@}"; minimums="${minimums%.dylib}"
[ "$minimums" = none ] && exit 0
echo "$minimums" | tr '+' '\n' | while read -r v; do
  printf '%s (architecture arm64):\nLoad command 10\n      cmd LC_BUILD_VERSION\n   minos %s\n     sdk 15.0\n' "$2" "$v"
done
TOOL
cat > "$work/tools/otool/otool" <<'TOOL'
#!/bin/sh
minimums="${2##*@}"; minimums="${minimums%.dylib}"
[ "$minimums" = none ] && exit 0
echo "$minimums" | tr '+' '\n' | while read -r v; do
  case "$v" in
    old*) printf 'Load command 8\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n  version %s\n      sdk 14.0\n' "${v#old}" ;;
    *) printf 'Load command 8\n      cmd LC_BUILD_VERSION\n    minos %s\n      sdk 15.0\n' "$v" ;;
  esac
done
printf 'Load command 9\n      cmd LC_SOURCE_VERSION\n  version 99.0\n'
TOOL
chmod +x "$work/tools/file" "$work/tools/vtool/vtool" "$work/tools/otool/otool"
# Only the plain utilities the check and the stand-ins use, so that a Mac's own vtool and
# otool stay out of reach.
mkdir -p "$work/utilities"
for utility in awk sort find basename tr; do ln -s "$(command -v "$utility")" "$work/utilities/$utility"; done

# case name, tool (vtool/otool), expected exit status, text the output must hold, files...
expect() {
  local name="$1" tool="$2" status="$3" needle="$4"
  shift 4
  local app="$work/$name/Stand-in.app"
  mkdir -p "$app/Contents/MacOS"
  for f in "$@"; do touch "$app/Contents/MacOS/$f"; done
  local out actual=0
  out="$(PATH="$work/tools:$work/tools/$tool:$work/utilities" "$BASH" "$check" "$app" 13.0 2>&1)" || actual=$?
  if [ "$actual" != "$status" ] || [[ "$out" != *"$needle"* ]]; then
    echo "FAIL $name: status $actual (expected $status), output:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
}

expect all_old_enough vtool 0 "all 3 Mach-O files" "Quillory@13.0.dylib" "libold@12.0+11.0.dylib" "lib13@13.dylib" "notes.txt"
expect one_slice_too_new vtool 1 "minos 14.2  Contents/MacOS/lib new@13.0+14.2.dylib" "Quillory@13.0.dylib" "lib new@13.0+14.2.dylib"
expect patch_level_counts vtool 1 "minos 13.0.1" "Quillory@13.0.1.dylib"
expect no_minimum vtool 1 "NO MINIMUM  Contents/MacOS/libbare@none.dylib" "Quillory@13.0.dylib" "libbare@none.dylib"
expect no_mach_o vtool 1 "no Mach-O file" "readme.txt"
expect otool_build_version otool 0 "all 2 Mach-O files" "Quillory@13.0.dylib" "libold@old10.15.dylib"
expect otool_legacy_too_new otool 1 "minos 13.5  Contents/MacOS/liblegacy@old13.5.dylib" "Quillory@13.0.dylib" "liblegacy@old13.5.dylib"

[ "$failures" -eq 0 ] || exit 1
echo "minimum-system check: every case as expected"
