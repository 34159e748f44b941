#!/usr/bin/env bash
# The soak: the real quillory binary in the rig (tests/rig/rig.sh) takes N dictations
# (default 500) against the Groq stand-in on loopback, one in ten failing (connection
# refused, 503, a reply that never comes) and retried from the tray menu. It fails when a
# dictation is neither pasted nor kept, or a retried one is not pasted, and prints the app's
# resident memory, open descriptors and threads before and after. CI runs the same test
# with 20 dictations. Long runs are best started under `nice`.
#   scripts/soak.sh            500 dictations
#   scripts/soak.sh 50
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
count="${1:-500}"

cmake --preset default >/dev/null
cmake --build --preset default --target quillory integration_e2e insertion_field_helper -j 2

log="build/default/soak.log"
status=0
QUILLORY_SOAK_DICTATIONS="$count" tests/rig/rig.sh build/default/tests/integration_e2e \
  --gtest_filter='SoakEndToEnd.*' >"$log" 2>&1 || status=$?
grep '^\[soak\]' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "soak FAILED (status $status); the whole output is in $log"
  grep -E 'Failure|error|FAILED' "$log" | head -n 20 || true
fi
exit "$status"
