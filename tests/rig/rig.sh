#!/usr/bin/env bash
# Runs a command inside a private desktop session of real parts and tears it down after:
#   tests/rig/rig.sh <command> [args...]
# The session has its own HOME and XDG folders, an Xvfb display, a D-Bus session bus,
# PulseAudio with a null sink ("vmic") whose monitor is the default microphone, an
# unlocked gnome-keyring (Secret Service) and dunst printing every notification to
# $QUILLORY_RIG_STATE/notifications.log. Every piece is stopped by its own process id.
# The command sees QUILLORY_RIG=1 and the variables below; its exit status is returned.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/session_parts.sh" rig

# 1. X server; -noreset keeps keymap changes alive between clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$state/display" >"$state/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$state/display" ] && break; sleep 0.05; done
[ -s "$state/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$state/display")"

# 2. Session bus, after DISPLAY so that activated services inherit it.
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$state/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
for _ in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.05; done

# 3. Sound server, 4. Secret Service, 5. notification daemon.
start_sound_server
start_secret_service
start_notification_daemon

export QUILLORY_RIG=1
"$@"
