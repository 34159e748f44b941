#!/usr/bin/env bash
# Saves screenshots of the open status menu for the docs (docs/images/menu_*.png):
#   tests/rig/rig.sh scripts/menu_screenshots.sh [build folder]
# The rig has no panel, so this starts trayer, a small X system tray (apt-get install
# trayer), where Qt shows the icon and its menu as it does on an XEmbed desktop; the
# pointer then opens the submenus. The dialog screenshots come from the status menu rig
# tests: QUILLORY_SCREENSHOT_DIR=docs/images tests/rig/rig.sh ctest ... -R StatusMenuRig
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/default}"
out="$root/docs/images"
command -v trayer >/dev/null || { echo "trayer is needed: apt-get install trayer" >&2; exit 1; }
[ "${QUILLORY_RIG:-0}" = 1 ] || { echo "run inside the rig: tests/rig/rig.sh $0" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Quillory"
# A returning user: the first-run guide would hold the menu behind its modal alert.
echo '{"onboarded": true}' >"$XDG_CONFIG_HOME/Quillory/preferences.json"
cat >"$XDG_CONFIG_HOME/Quillory/snippets.json" <<'JSON'
[
  {"id": "6f1c1a4e-3b7d-4c56-9a39-2d8f0e1b7c11", "trigger_phrase": "my address", "content": "12 High Street, Springfield 4000"},
  {"id": "a3d9e2f0-8c41-4b7e-b6a2-5f0c9d3e1a22", "trigger_phrase": "sign off", "content": "Kind regards, Alex"}
]
JSON

trayer --edge top --align left --widthtype request --height 28 --transparent false --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
"$build/src/main/quillory" >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q "running in the menu bar" "$work/app.log" && break; sleep 0.1; done
grep -q "running in the menu bar" "$work/app.log" || { cat "$work/app.log" >&2; exit 1; }
# The icon is the tray's only one, at its left end; the menu opens below it.
for _ in $(seq 100); do xwininfo -root -tree | grep -q '"Quillory": ("quillory"' && break; sleep 0.1; done
sleep 1
hover() { xdotool mousemove "$1" "$2"; sleep "${3:-0.5}"; }
xdotool mousemove 12 14 click 3
sleep 1
hover 60 114                    # Settings
hover 300 114; hover 300 136 1  # Snippets
hover 480 136; hover 480 160 1  # "my address"
import -window root -crop 850x290+0+0 +repage "$out/menu_snippets.png"
hover 300 136; hover 300 114 1  # Translate To
import -window root -crop 540x310+0+0 +repage "$out/menu_translate.png"
echo "saved $out/menu_snippets.png and $out/menu_translate.png"
