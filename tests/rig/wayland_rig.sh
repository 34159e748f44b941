#!/usr/bin/env bash
# Runs a command inside a private Wayland desktop session of real parts and tears it down:
#   tests/rig/wayland_rig.sh <command> [args...]
# The session has its own HOME and XDG folders; a headless Sway (pixman renderer, no input
# devices: wtype brings a virtual keyboard); a D-Bus session bus; PulseAudio with a null
# sink ("vmic") whose monitor is the default microphone; an unlocked gnome-keyring; dunst
# printing every notification to $QUILLORY_RIG_STATE/notifications.log; and the real
# xdg-desktop-portal front-end whose only back-end is a python3-dbusmock GlobalShortcuts
# mock (tests/rig/portal/global_shortcuts_template.py, driven over its Mock interface at
# $QUILLORY_RIG_PORTAL_MOCK). There is no X server.
#
# Sway refuses to run as root. Run as root, the compositor runs as the unprivileged user
# that scripts/setup.sh creates (quillory-rig), and the bus lets that user's processes (the
# commands Sway's bindings run) in; run by an ordinary user, everything runs as that user.
# The command sees QUILLORY_RIG=1, QUILLORY_WAYLAND_RIG=1 and the variables below; its exit
# status is returned. Every piece is stopped by its own process id.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rig_user=quillory-rig
state="$(mktemp -d /tmp/quillory-wayland-rig.XXXXXX)"
chmod 755 "$state"
export QUILLORY_RIG_STATE="$state"
mkdir -p "$state/home" && mkdir -m 700 "$state/run"
export HOME="$state/home" XDG_RUNTIME_DIR="$state/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" \
       XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER DISPLAY WAYLAND_DISPLAY SWAYSOCK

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

fail() { echo "wayland rig: $*" >&2; for f in "$state"/*.log; do echo "--- $f" >&2; tail -n 20 "$f" >&2 || true; done; exit 1; }

wait_for_bus_name() {
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.05
  done
  fail "timed out waiting for $1 on the session bus"
}

# 1. Session bus. Its socket sits in a folder everyone can enter, and its policy lets the
# compositor's user in, so that a command Sway runs reaches the app.
mkdir -p "$state/bus" && chmod 755 "$state/bus"
cat > "$state/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$state/bus.conf" --nofork --address="unix:path=$state/bus/socket" >"$state/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -S "$state/bus/socket" ] && break; sleep 0.05; done
chmod 777 "$state/bus/socket"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$state/bus/socket"

# 2. Sway, headless, as an unprivileged user when run as root.
as_compositor_user=()
compositor_run="$XDG_RUNTIME_DIR"
if [ "$(id -u)" -eq 0 ]; then
  id "$rig_user" >/dev/null 2>&1 || fail "no user $rig_user: run scripts/setup.sh as root once"
  compositor_run="$state/sway-run"
  mkdir -m 700 "$compositor_run" && chown "$rig_user:" "$compositor_run"
  as_compositor_user=(runuser -u "$rig_user" --)
fi
printf '%s\n' 'output HEADLESS-1 resolution 1280x800' 'default_border none' \
  "exec touch $compositor_run/sway-ready" > "$state/sway.config"
"${as_compositor_user[@]}" env -i PATH="$PATH" HOME="$compositor_run" XDG_RUNTIME_DIR="$compositor_run" \
  DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$state/sway.config" >"$state/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -e "$compositor_run/sway-ready" ] && break; sleep 0.05; done
[ -e "$compositor_run/sway-ready" ] || fail "Sway did not start"
socket="$(find "$compositor_run" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -n 1)"
[ -n "$socket" ] || fail "Sway has no Wayland socket"
export WAYLAND_DISPLAY="$socket"  # an absolute path: the socket may live outside XDG_RUNTIME_DIR
export SWAYSOCK="$(find "$compositor_run" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway

# 3. PulseAudio with a null sink; its monitor is the default input.
pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-target=file:"$state/pulse.log" \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=vmic rate=48000" \
  >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
pactl set-default-sink vmic
pactl set-default-source vmic.monitor

# 4. Secret Service: creates and unlocks the "login" keyring.
printf '%s' "rig-password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$state/keyring.out" 2>"$state/keyring.log" &
pids+=($!)
wait_for_bus_name org.freedesktop.secrets

# 5. Notification daemon, on the compositor; every notification goes to notifications.log.
dunst -print >"$state/notifications.log" 2>"$state/dunst.log" &
pids+=($!)
wait_for_bus_name org.freedesktop.Notifications

# 6. The portal: the mock GlobalShortcuts back-end, then the real front-end, which finds
# the back-end through its .portal file.
mkdir -p "$state/portals"
printf '%s\n' '[portal]' 'DBusName=org.freedesktop.impl.portal.QuilloryRig' \
  'Interfaces=org.freedesktop.impl.portal.GlobalShortcuts' 'UseIn=sway' > "$state/portals/quillory-rig.portal"
/usr/bin/python3 -m dbusmock --template "$here/portal/global_shortcuts_template.py" >"$state/portal-mock.log" 2>&1 &
pids+=($!)
wait_for_bus_name org.freedesktop.impl.portal.QuilloryRig
XDG_DESKTOP_PORTAL_DIR="$state/portals" /usr/libexec/xdg-desktop-portal >"$state/portal.log" 2>&1 &
pids+=($!)
wait_for_bus_name org.freedesktop.portal.Desktop
export QUILLORY_RIG_PORTAL_MOCK=org.freedesktop.impl.portal.QuilloryRig

export QUILLORY_RIG=1 QUILLORY_WAYLAND_RIG=1
"$@"
