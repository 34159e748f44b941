# What both rigs (rig.sh for X11, wayland_rig.sh for Wayland) share: a private state folder
# with its own HOME and XDG folders, teardown of every started piece by its process id, and
# the sound server, Secret Service and notification daemon of the session.
# Sourced, not run: `source session_parts.sh <name>`; <name> labels the state folder and the
# failure messages.

rig_name="$1"
state="$(mktemp -d "/tmp/quillory-$rig_name.XXXXXX")"
export QUILLORY_RIG_STATE="$state"
mkdir -p "$state/home" && mkdir -m 700 "$state/run"
export HOME="$state/home" XDG_RUNTIME_DIR="$state/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" \
       XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER

pids=()
teardown() {
  local status=$?
  for (( i=${#pids[@]}-1; i>=0; i-- )); do kill "${pids[$i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "${QUILLORY_RIG_KEEP:-0}" = 1 ]; then echo "rig state kept in $state" >&2; else rm -rf "$state"; fi
  exit "$status"
}
trap teardown EXIT INT TERM

fail() { echo "$rig_name: $*" >&2; for f in "$state"/*.log; do echo "--- $f" >&2; tail -n 20 "$f" >&2 || true; done; exit 1; }

wait_for_bus_name() {
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.05
  done
  fail "timed out waiting for $1 on the session bus"
}

# PulseAudio with a null sink; its monitor is the default input.
start_sound_server() {
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-target=file:"$state/pulse.log" \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=vmic rate=48000" \
    >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
  pactl set-default-sink vmic
  pactl set-default-source vmic.monitor
}

# Secret Service: creates and unlocks the "login" keyring.
start_secret_service() {
  printf '%s' "rig-password" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$state/keyring.out" 2>"$state/keyring.log" &
  pids+=($!)
  wait_for_bus_name org.freedesktop.secrets
}

# Notification daemon; every notification is printed to notifications.log.
start_notification_daemon() {
  dunst -print >"$state/notifications.log" 2>"$state/dunst.log" &
  pids+=($!)
  wait_for_bus_name org.freedesktop.Notifications
}
