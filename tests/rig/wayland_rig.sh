#!/usr/bin/env bash
# Runs a command inside a private Wayland desktop session of real parts and tears it down:
#   tests/rig/wayland_rig.sh <command> [args...]
# The session has its own HOME and XDG folders; a headless Sway (pixman renderer, no input
# devices: wtype brings a virtual keyboard); a D-Bus session bus; PulseAudio with a null
# sink ("vmic") whose monitor is the default microphone; an unlocked gnome-keyring; dunst
# printing every notification to $QUILLORY_RIG_STATE/notifications.log; and the real
# xdg-desktop-portal front-end whose back-ends are python3-dbusmock mocks: GlobalShortcuts
# (tests/rig/portal/global_shortcuts_template.py, driven over its Mock interface at
# $QUILLORY_RIG_PORTAL_MOCK) and RemoteDesktop (remote_desktop_template.py, at
# $QUILLORY_RIG_REMOTE_DESKTOP_MOCK). There is no X server.
#
# Sway refuses to run as root. Run as root, the compositor runs as the unprivileged user
# that scripts/setup.sh creates (quillory-rig), and the bus lets that user's processes (the
# commands Sway's bindings run) in; run by an ordinary user, everything runs as that user.
# The command sees QUILLORY_RIG=1, QUILLORY_WAYLAND_RIG=1 and the variables below; its exit
# status is returned. Every piece is stopped by its own process id.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rig_user=quillory-rig
source "$here/session_parts.sh" wayland-rig
chmod 755 "$state"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK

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

# 3. Sound server, 4. Secret Service, 5. notification daemon (on the compositor).
start_sound_server
start_secret_service
start_notification_daemon

# 6. The portal: the mock GlobalShortcuts back-end, then the real front-end, which finds
# the back-end through its .portal file.
mkdir -p "$state/portals"
printf '%s\n' '[portal]' 'DBusName=org.freedesktop.impl.portal.QuilloryRig' \
  'Interfaces=org.freedesktop.impl.portal.GlobalShortcuts' 'UseIn=sway' > "$state/portals/quillory-rig.portal"
/usr/bin/python3 -m dbusmock --template "$here/portal/global_shortcuts_template.py" >"$state/portal-mock.log" 2>&1 &
pids+=($!)
wait_for_bus_name org.freedesktop.impl.portal.QuilloryRig
# The RemoteDesktop back-end records the keys it is sent ($QUILLORY_RIG_REMOTE_DESKTOP_MOCK).
printf '%s\n' '[portal]' 'DBusName=org.freedesktop.impl.portal.QuilloryRigRemote' \
  'Interfaces=org.freedesktop.impl.portal.RemoteDesktop' 'UseIn=sway' > "$state/portals/quillory-rig-remote.portal"
/usr/bin/python3 -m dbusmock --template "$here/portal/remote_desktop_template.py" >"$state/remote-desktop-mock.log" 2>&1 &
pids+=($!)
wait_for_bus_name org.freedesktop.impl.portal.QuilloryRigRemote
XDG_DESKTOP_PORTAL_DIR="$state/portals" /usr/libexec/xdg-desktop-portal >"$state/portal.log" 2>&1 &
pids+=($!)
wait_for_bus_name org.freedesktop.portal.Desktop
export QUILLORY_RIG_PORTAL_MOCK=org.freedesktop.impl.portal.QuilloryRig
export QUILLORY_RIG_REMOTE_DESKTOP_MOCK=org.freedesktop.impl.portal.QuilloryRigRemote

export QUILLORY_RIG=1 QUILLORY_WAYLAND_RIG=1
"$@"
