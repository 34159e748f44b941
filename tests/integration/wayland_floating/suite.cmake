# The floating indicators in a Wayland session: the layer shell of the Wayland rig's headless
# Sway (tests/rig/wayland_rig.sh), over a GTK text field of another process.
set(SUITE_LABELS wayland)
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
# Qt's Wayland platform keeps objects of libwayland-client until exit. The leak checker tells
# them apart from ours only by the whole allocation stack, which the fast unwinder cannot
# follow through libwayland-client (built without frame pointers): unwind fully here, so the
# third-party rule for Qt applies and a leak of our own still shows.
set(SUITE_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0")
