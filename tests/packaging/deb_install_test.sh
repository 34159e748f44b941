#!/usr/bin/env bash
# Builds the .deb of this build, unpacks it into a scratch root and checks what a user gets:
# the package's fields and files, the desktop entry and AppStream metadata, and the
# installed program itself, started in the rig, finding its resources and model as an
# installed copy (log file, resources under <root>/usr/share/quillory).
#   deb_install_test.sh <build folder> <application id> <version>
set -euo pipefail
build="$1" app_id="$2" version="$3"

if [ "${QUILLORY_RIG:-0}" != 1 ]; then
  [ "${CI:-}" = true ] && { echo "needs the rig (tests/rig/rig.sh)" >&2; exit 1; }
  echo "skipped: needs the rig (tests/rig/rig.sh)"; exit 77
fi

work="$(mktemp -d /tmp/quillory-deb.XXXXXX)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

# 1. The package.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb="$(find "$work/out" -maxdepth 1 -name 'quillory_*.deb' | head -n 1)"
[ -n "$deb" ] || { echo "cpack made no quillory_*.deb" >&2; cat "$work/cpack.log" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
depends="$(field Depends)"
echo "Depends: $depends"
check "package name and version" test "$(field Package) $(field Version)" = "quillory $version"
# Found by dpkg-shlibdeps from the program's libraries, plus what it runs and loads (libcurl
# is opened by the first request). PortAudio is macOS's microphone, not a dependency here.
for needed in libqt6widgets6 libqt6dbus6 libcurl4 libpulse0 libsecret-1-0 libxi6 libxtst6 \
              libpcre2-8-0 libutf8proc libc6 qt6-qpa-plugins pulseaudio-utils xdg-utils; do
  check "depends on $needed" grep -q "\\b$needed" <<<"$depends"
done
check "does not depend on PortAudio" bash -c "! grep -q libportaudio <<<'$depends'"

# 2. The files, unpacked as dpkg would place them.
root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
check "program in usr/bin" test -x "$root/usr/bin/quillory"
check "model among the resources" test -s "$share/quillory/resources/silero_vad.onnx"
check "model is a file, not a link" test ! -L "$share/quillory/resources/silero_vad.onnx"
for asset in icon_white.png icon_blue.png icon_green.png sound_start.mp3 sound_stop.mp3; do
  check "asset $asset" test -s "$share/quillory/resources/assets/$asset"
done
check "icon in the hicolor theme (scalable)" test -s "$share/icons/hicolor/scalable/apps/$app_id.svg"
check "icon in the hicolor theme (256 px)" test -s "$share/icons/hicolor/256x256/apps/$app_id.png"
desktop="$share/applications/$app_id.desktop"
metainfo="$share/metainfo/$app_id.metainfo.xml"
check "desktop entry" test -s "$desktop"
check "AppStream metadata" test -s "$metainfo"
check "desktop entry runs the installed program" grep -qx 'Exec=/usr/bin/quillory' "$desktop"
check "desktop entry names the themed icon" grep -qx "Icon=$app_id" "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry is valid" desktop-file-validate "$desktop"
fi
if command -v appstreamcli >/dev/null; then
  check "AppStream metadata is valid" appstreamcli validate --no-net --explain "$metainfo"
fi
check "no library left unresolved" bash -c "! ldd '$root/usr/bin/quillory' | grep -q 'not found'"
if [ -e "$root/usr/lib/quillory/libonnxruntime.so.1" ]; then
  check "bundled ONNX Runtime is the one loaded" \
    bash -c "ldd '$root/usr/bin/quillory' | grep -q '$root/usr/bin/../lib/quillory/libonnxruntime.so.1'"
fi

# 3. The installed program answers without starting.
check "--version" test "$("$root/usr/bin/quillory" --version)" = "Quillory $version"

# 4. The installed program, started as a user would: it runs as the installed copy.
state="$work/state"
config="$work/config"
mkdir -p "$state" "$config"
log="$state/Quillory/Quillory.log"
XDG_STATE_HOME="$state" XDG_CONFIG_HOME="$config" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  "$root/usr/bin/quillory" >"$work/terminal.log" 2>&1 &
app_pid=$!
for _ in $(seq 600); do
  grep -q "Quillory is running in the menu bar" "$log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
before=$failures
check "started and reached the run loop" grep -q "Quillory is running in the menu bar" "$log"
check "resources from the installed share folder" \
  test "$(head -n 1 "$log")" = "[Quillory] Resources from $share/quillory/resources"
check "model found and loaded" grep -qx "Loading VAD model..." "$log"
check "nothing on the terminal" test ! -s "$work/terminal.log"
if [ "$failures" -ne "$before" ]; then
  echo "--- log"; tail -n 40 "$log" 2>/dev/null || echo "(no log at $log)"
  echo "--- terminal"; tail -n 40 "$work/terminal.log"
fi
if kill -0 "$app_pid" 2>/dev/null; then
  kill -TERM "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  check "quits cleanly on SIGTERM (status $status)" test "$status" = 0
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all package checks passed"
