#!/usr/bin/env bash
# Fails unless every Mach-O file in an application bundle declares a minimum macOS no newer
# than the one the bundle promises. A library built on a newer Mac without a deployment
# target declares that Mac's version, and the app then will not start on older ones.
#
#   check_minimum_system.sh <bundle.app> [highest allowed, default 13.0]
#
# The declared minimum is read with `vtool -show-build` (LC_BUILD_VERSION "minos"), or with
# `otool -l` where vtool is missing (LC_BUILD_VERSION "minos", or the older
# LC_VERSION_MIN_MACOSX "version"). For a universal file the highest of its slices counts.
set -euo pipefail

bundle="${1:?usage: check_minimum_system.sh <bundle.app> [highest allowed]}"
allowed="${2:-13.0}"
[ -d "$bundle" ] || { echo "no such bundle: $bundle" >&2; exit 2; }

# Prints the declared minimum versions of one file, one per line (one per slice).
declared_minimums() {
  if command -v vtool >/dev/null 2>&1; then
    vtool -show-build "$1" 2>/dev/null | awk '$1 == "minos" { print $2 }'
  else
    otool -l "$1" 2>/dev/null | awk '
      /cmd LC_BUILD_VERSION/ { build = 1; legacy = 0; next }
      /cmd LC_VERSION_MIN_MACOSX/ { legacy = 1; build = 0; next }
      /cmd / { build = 0; legacy = 0 }
      build && $1 == "minos" { print $2 }
      legacy && $1 == "version" { print $2 }'
  fi
}

# Whether version $1 is newer than version $2 (dotted numbers, missing parts count as 0).
newer_than() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    na = split(a, x, "."); nb = split(b, y, ".")
    n = na > nb ? na : nb
    for (i = 1; i <= n; i++) {
      if ((x[i] + 0) > (y[i] + 0)) exit 0
      if ((x[i] + 0) < (y[i] + 0)) exit 1
    }
    exit 1
  }'
}

checked=0
failures=0
while IFS= read -r -d '' file; do
  case "$(file -b "$file")" in
    *Mach-O*) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  minimums="$(declared_minimums "$file" | sort -u)"
  if [ -z "$minimums" ]; then
    echo "NO MINIMUM  ${file#"$bundle"/}" >&2
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r minimum; do
    if newer_than "$minimum" "$allowed"; then
      echo "minos $minimum  ${file#"$bundle"/}" >&2
      failures=$((failures + 1))
    fi
  done <<< "$minimums"
done < <(find "$bundle" -type f -print0)

if [ "$checked" -eq 0 ]; then
  echo "no Mach-O file found in $bundle" >&2
  exit 1
fi
if [ "$failures" -gt 0 ]; then
  echo "$failures of $checked Mach-O files need a macOS newer than $allowed" >&2
  exit 1
fi
echo "all $checked Mach-O files in $(basename "$bundle") run on macOS $allowed"
