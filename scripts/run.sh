#!/usr/bin/env bash
# Sets up whatever is missing, builds, and runs Quillory from this development tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quillory
exec "$root/build/default/src/main/quillory" "$@"
