# The floating indicators in a Wayland session: the layer shell of the Wayland rig's headless
# Sway (tests/rig/wayland_rig.sh), over a GTK text field of another process.
set(SUITE_LABELS wayland)
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
